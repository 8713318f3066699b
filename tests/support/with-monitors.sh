#!/usr/bin/env bash
# Runs a command under an X server of its own with several monitors: Xorg on
# the dummy video driver (its outputs DUMMY0 to DUMMY15, GLX through Mesa),
# the outputs laid out with xrandr as the monitors asked for, the first the
# primary. The server is stopped and its files removed whatever the command
# did; the command's status is ours.
#   with-monitors.sh WxH+X+Y[,WxH+X+Y...] COMMAND [ARGS...]
# Xorg needs root here (it opens the console); where it cannot start, the
# line "skipped, no multi-monitor X server: REASON" is printed and the status
# is 77, so that ctest counts a skip; make test, which runs as root with the
# packages installed, fails such a skip.
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 WxH+X+Y[,WxH+X+Y...] COMMAND [ARGS...]" >&2
  exit 2
fi
layout=$1
shift
skip() {
  echo "skipped, no multi-monitor X server: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "Xorg with the dummy driver needs root, and this is uid $(id -u)"
command -v Xorg >/dev/null 2>&1 || skip "Xorg is not installed (xserver-xorg-core)"
[ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] || skip "the dummy video driver is not installed (xserver-xorg-video-dummy)"
command -v xrandr >/dev/null 2>&1 || skip "xrandr is not installed (x11-xserver-utils)"

work=$(mktemp -d)
# One device with room for the largest layouts, a monitor that takes any
# mode xrandr gives it, and a screen as large as the framebuffer may grow.
cat >"$work/xorg.conf" <<'EOF'
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 8192 4096
  EndSubSection
EndSection
EOF
env -i PATH="$PATH" Xorg -displayfd 3 -config "$work/xorg.conf" -configdir "$work" -noreset -nolisten tcp \
  -novtswitch -sharevts -logfile "$work/xorg.log" 3>"$work/display" >"$work/xorg.out" 2>&1 &
server=$!
stop() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT

for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "Xorg did not start:" >&2
    tail -n 20 "$work/xorg.log" "$work/xorg.out" >&2
    exit 1
  fi
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xorg gave no display within 20 s" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

# Each monitor a mode of its own size (a modeline at 60 Hz with small
# blanking: the dummy driver shows nothing, any timing will do) on the next
# output; the framebuffer the box around them all. The outputs not named are
# turned off.
args=()
fb_w=0
fb_h=0
i=0
IFS=, read -r -a monitors <<<"$layout"
for m in "${monitors[@]}"; do
  if ! [[ $m =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]; then
    echo "$0: monitor \"$m\" is not WxH+X+Y" >&2
    exit 2
  fi
  w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
  name="varnet${w}x${h}"
  if ! xrandr | grep -q "^  *$name "; then
    clock=$(awk -v w="$w" -v h="$h" 'BEGIN { printf "%.2f", (w + 160) * (h + 30) * 60 / 1e6 }')
    xrandr --newmode "$name" "$clock" "$w" $((w + 48)) $((w + 80)) $((w + 160)) "$h" $((h + 3)) $((h + 10)) \
      $((h + 30)) 2>/dev/null
  fi
  xrandr --addmode "DUMMY$i" "$name" || { echo "$0: xrandr cannot give DUMMY$i the mode $name" >&2; exit 1; }
  args+=(--output "DUMMY$i" --mode "$name" --pos "${x}x${y}")
  [ "$i" -eq 0 ] && args+=(--primary)
  [ $((x + w)) -gt "$fb_w" ] && fb_w=$((x + w))
  [ $((y + h)) -gt "$fb_h" ] && fb_h=$((y + h))
  i=$((i + 1))
done
for ((j = i; j < 16; j++)); do args+=(--output "DUMMY$j" --off); done
xrandr --fb "${fb_w}x${fb_h}" "${args[@]}" || { echo "$0: xrandr cannot lay out $layout" >&2; exit 1; }
listed=$(xrandr --listmonitors | head -n 1)
[ "$listed" = "Monitors: $i" ] || { echo "$0: asked for $i monitors, the server lists: $(xrandr --listmonitors)" >&2; exit 1; }

"$@"
