#!/usr/bin/env bash
# first_start_shot.sh PROGRAM MAKE_SAMPLES OUT.png: the first start of the program on a 1600x1000
# display of its own, with the sample backups and no settings. The window opens at the form's
# size, centred, with the tool bar across it and a backup's summary page drawn; the screen is
# saved to OUT.png for a person to look at. A message box then carries its caption "Message".
set -u
exe=$1 samples=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
xpid="" pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "$*"; exit 1; }

for d in $(seq 120 220); do [ -e /tmp/.X$d-lock ] || break; done
Xvfb :$d -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 & xpid=$!
export DISPLAY=:$d HOME=$home XDG_CONFIG_HOME=$home/.config TMPDIR=$home/tmp
mkdir -p "$TMPDIR"
"$samples" "$home/Apple/MobileSync/Backup" >/dev/null || fail "sample backups not written"
# The encrypted iOS 3 sample asks its password while it loads: this shot is of the window alone.
rm -rf "$home/Apple/MobileSync/Backup/b3e1a9c7d5f3e1a9c7d5b3e1a9c7d5f3e1a9c7d5"
for _ in $(seq 1 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
[ "$(xdotool getdisplaygeometry)" = "1600 1000" ] || fail "display not 1600x1000"

"$exe" & pid=$!
win=""
for _ in $(seq 1 100); do
  win=$(xdotool search --name '^Tolvane for iPad iPhone$' 2>/dev/null | head -1)
  [ -n "$win" ] && break
  kill -0 $pid 2>/dev/null || fail "program ended before showing its window"
  sleep 0.2
done
[ -n "$win" ] || fail "main window did not appear"
sleep 2

geometry=$(xdotool getwindowgeometry "$win")
size=$(sed -n 's/.*Geometry: //p' <<<"$geometry")
position=$(sed -n 's/.*Position: \([0-9]*,[0-9]*\).*/\1/p' <<<"$geometry")
[ "$size" = 800x600 ] || fail "first start size $size, not the form's 800x600"
[ "$position" = 400,200 ] || fail "first start at $position, not centred (400,200)"

import -window root "$out" || fail "no screenshot"
window=$(convert "$out" -crop 800x600+400+200 +repage -format %k info:)
[ "$window" -gt 200 ] || fail "the window shows only $window colours"
# The tool bar runs across the window: its right end is drawn like its left, not left empty.
left=$(convert "$out" -crop 1x1+403+248 -format '%[hex:p{0,0}]' info:)
right=$(convert "$out" -crop 1x1+1195+248 -format '%[hex:p{0,0}]' info:)
[ "$left" = "$right" ] || fail "the tool bar stops short of the window's right side ($left, $right)"

# View > Reset Window Layout answers with a box captioned "Message".
xdotool key alt+v
sleep 0.5
xdotool key Return
box="" names=""
for _ in $(seq 1 25); do
  for w in $(xdotool search --all --onlyvisible --pid $pid 2>/dev/null | grep -vx "$win"); do
    names="$names [$(xdotool getwindowname "$w")]"
    [ "$(xdotool getwindowname "$w")" = Message ] && box=$w
  done
  [ -n "$box" ] && break
  sleep 0.2
done
[ -n "$box" ] || fail "no box captioned \"Message\" after Reset Window Layout; shown:$names"
python3 "$here/xclose.py" "$box"
sleep 0.5
python3 "$here/xclose.py" "$win"
for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
kill -0 $pid 2>/dev/null && fail "program did not end after close"
wait $pid; rc=$?; pid=""
[ $rc -eq 0 ] || fail "exit code $rc"
echo "first start shown as the form lays it out; screen saved in $out"
