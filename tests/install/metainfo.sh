#!/usr/bin/env bash
# The installed AppStream metadata validates with no error and no warning but
# the one we accept (the id varnet is not a reverse domain name: we own no
# domain to name it by), also as part of the installed tree, where the
# validator checks that the launchable desktop entry is there; it describes a
# desktop application under the MIT license with a content rating.
#   metainfo.sh BUILD DATADIR
set -u
. "$(dirname "$0")/common.sh"
build=$1 datadir=$2
accepted='cid-desktopapp-is-not-rdns'

install_into "$build" "$scratch/prefix" || finish
file="$scratch/prefix/$datadir/metainfo/varnet.metainfo.xml"
[ -f "$file" ] || { fail "no metainfo at $datadir/metainfo/varnet.metainfo.xml"; finish; }

# check_report WHAT OUTPUT: no error or warning line in OUTPUT but the accepted one,
# which must be there (otherwise the validator did not look at the id at all).
check_report() {
  local what=$1 out=$2 issues
  issues=$(echo "$out" | grep -E '^ *[EW]: ' | grep -v " $accepted ")
  [ -z "$issues" ] || fail "$what reported: $issues"
  echo "$out" | grep -Eq "^ *W: .* $accepted varnet" || fail "$what did not report the non-reverse-DNS id; output: $out"
  echo "$out" | grep -E '^ *[IP]: ' | sed "s/^ */$what note: /"
  return 0
}

check_report "appstreamcli validate" "$(appstreamcli validate --no-net --pedantic "$file" 2>&1)"
check_report "appstreamcli validate-tree" "$(appstreamcli validate-tree --no-net --pedantic "$scratch/prefix" 2>&1)"

# has PATTERN WHAT: the metainfo holds a line matching PATTERN, or WHAT is missing.
has() {
  grep -Eq "$1" "$file" || fail "metainfo lacks $2"
}
has '<component type="desktop-application">' 'a desktop-application component'
has '<id>varnet</id>' 'the id varnet'
has '<project_license>MIT</project_license>' 'project_license MIT'
has '<metadata_license>[^<]+</metadata_license>' 'a metadata_license'
has '<summary>[^<]+</summary>' 'a summary'
has '<description>' 'a description'
has '<launchable type="desktop-id">varnet.desktop</launchable>' 'the launchable desktop-id varnet.desktop'
has '<content_rating type="oars-1.1" */?>' 'an oars-1.1 content rating'

finish
