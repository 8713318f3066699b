#!/usr/bin/env bash
# The installed AppStream metadata validates with no error, no warning and no
# note, both alone and as part of the installed tree, where the validator also
# checks that the launchable desktop entry is there; the one note let through
# is a validator older than AppStream 1.0 not knowing the developer element.
# The id is the maintainers' domain, from debian/control, reversed and followed
# by the program's name, the developer is named under that reversed domain,
# and the homepage is on that domain; it describes a desktop application under
# the MIT license with a content rating.
#   metainfo.sh BUILD DATADIR SOURCE
set -u
. "$(dirname "$0")/common.sh"
build=$1 datadir=$2 src=$3

install_into "$build" "$scratch/prefix" || finish
file="$scratch/prefix/$datadir/metainfo/$app_id.metainfo.xml"
[ -f "$file" ] || { fail "no metainfo at $datadir/metainfo/$app_id.metainfo.xml"; finish; }

# Before 1.0 the validator knows developer_name only, and reports the developer
# element that 1.0 asks for as an unknown tag; that note alone is let through,
# and only from such a validator.
version=$(appstreamcli --version | sed -n 's/^AppStream version: *//p')
case "$version" in
  0.*) tolerated='^ *I: [^ ]+ unknown-tag developer$' ;;
  [1-9]*) tolerated='' ;;
  *) fail "cannot read the AppStream version from: $(appstreamcli --version 2>&1)"; tolerated='' ;;
esac

# check_report WHAT STATUS OUTPUT: the validator succeeded and its OUTPUT holds
# no error, warning, info or pedantic line but the tolerated one, which is shown.
check_report() {
  local what=$1 status=$2 out=$3 issues
  [ "$status" -eq 0 ] || fail "$what failed (status $status): $out"
  issues=$(echo "$out" | grep -E '^ *[EWIP]: ')
  if [ -n "$tolerated" ]; then
    echo "$issues" | grep -E "$tolerated" | sed "s/^ */$what (AppStream $version) note: /"
    issues=$(echo "$issues" | grep -Ev "$tolerated")
  fi
  [ -z "$issues" ] || fail "$what reported: $issues"
  return 0
}

out=$(appstreamcli validate --no-net --pedantic "$file" 2>&1)
check_report "appstreamcli validate" $? "$out"
out=$(appstreamcli validate-tree --no-net --pedantic "$scratch/prefix" 2>&1)
check_report "appstreamcli validate-tree" $? "$out"

# The validator looks at what the checks above rely on: a copy whose id is the
# bare program name draws a warning, and a tree whose launchable desktop entry
# is missing fails.
sed 's|<id>[^<]*</id>|<id>varnet</id>|' "$file" >"$scratch/bare-id.metainfo.xml"
appstreamcli validate --no-net --pedantic "$scratch/bare-id.metainfo.xml" 2>&1 |
  grep -Eq '^ *W: .* cid-desktopapp-is-not-rdns' ||
  fail "appstreamcli validate did not warn about an id that is no reverse domain name"
cp -a "$scratch/prefix" "$scratch/no-entry"
rm "$scratch/no-entry/$datadir/applications/$app_id.desktop"
appstreamcli validate-tree --no-net --pedantic "$scratch/no-entry" >/dev/null 2>&1 &&
  fail "appstreamcli validate-tree passed a tree without the launchable desktop entry"

# has PATTERN WHAT: the metainfo holds a line matching PATTERN, or WHAT is missing.
has() {
  grep -Eq "$1" "$file" || fail "metainfo lacks $2"
}
has '<component type="desktop-application">' 'a desktop-application component'
has "<id>$app_id</id>" "the id $app_id"
has '<project_license>MIT</project_license>' 'project_license MIT'
has '<metadata_license>[^<]+</metadata_license>' 'a metadata_license'
has '<summary>[^<]+</summary>' 'a summary'
has '<description>' 'a description'
has "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "the launchable desktop-id $app_id.desktop"
has '<content_rating type="oars-1.1" */?>' 'an oars-1.1 content rating'

# The maintainers' domain, from the address in debian/control, and reversed.
domain=$(sed -n 's/^Maintainer:.*<[^@>]*@\([^>]*\)>.*$/\1/p' "$src/debian/control")
[ -n "$domain" ] || fail "no mail domain in the Maintainer field of debian/control"
rdns=$(echo "$domain" | awk -F. '{ for (i = NF; i > 1; i--) printf "%s.", $i; print $1 }')
[ "$app_id" = "$rdns.varnet" ] || fail "the id $app_id is not the maintainers' domain $domain reversed, then varnet"
developer=$(sed -n '/<developer[ >]/,/<\/developer>/p' "$file")
if [ -z "$developer" ]; then
  fail "metainfo has no developer element"
else
  echo "$developer" | grep -Eq "<developer id=\"$rdns\">" || fail "the developer's id is not $rdns: $developer"
  echo "$developer" | grep -Eq '<name>[^<]+</name>' || fail "the developer has no name: $developer"
fi
has "<url type=\"homepage\">https://$domain/[^<]*</url>" "a homepage on https://$domain/"

finish
