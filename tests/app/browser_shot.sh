#!/usr/bin/env bash
# browser_shot.sh PROGRAM MAKE_SAMPLES OUT.png: the file browser in the running program, on the
# iOS 12 sample backup, driven as a user does: the keys walk the backups tree down to
# System Files > HomeDomain > Library, whose folders the browser lists; a double click on the
# "Notes" row lists that folder (through the tree), and a click selects its first file. The
# screen is saved to OUT.png for a person to look at.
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
fail() { echo "$*"; [ -n "$xpid" ] && import -window root "$out" 2>/dev/null; exit 1; }

# The server picks a free display itself and names it: no race with other servers starting.
exec 3>"$home/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 & xpid=$!
exec 3>&-
for _ in $(seq 1 50); do [ -s "$home/display" ] && break; sleep 0.1; done
d=$(head -1 "$home/display")
[ -n "$d" ] || fail "no virtual display"
export DISPLAY=:$d HOME=$home XDG_CONFIG_HOME=$home/.config TMPDIR=$home/tmp
mkdir -p "$TMPDIR"
root=$home/Apple/MobileSync/Backup
"$samples" "$root" >/dev/null || fail "sample backups not written"
# Only the Manifest.db sample, so that its node is the first and only one.
for b in "$root"/*; do [ -f "$b/Manifest.db" ] || rm -rf "$b"; done
for _ in $(seq 1 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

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
xdotool windowmove "$win" 0 0 windowsize "$win" 1600 1000
sleep 1

# The list's rows, as pixels: an empty list is one colour.
rows() { import -window root -crop 840x140+215+148 +repage "$home/$1.png" && convert "$home/$1.png" -format %k info:; }

# The first backup's node is selected and open; the keys go down the tree from it.
xdotool mousemove 110 100 click 1
sleep 0.5
for k in Down Right Down Down Right Down; do xdotool key $k; sleep 0.3; done
sleep 1
[ "$(rows library)" -gt 20 ] || fail "the browser lists nothing for HomeDomain/Library"

# A folder row opens the folder; a click selects a file.
xdotool mousemove 300 225 click --repeat 2 --delay 80 1
sleep 1.5
[ "$(rows notes)" -gt 20 ] || fail "the browser lists nothing for HomeDomain/Library/Notes"
[ "$(compare -metric AE "$home/library.png" "$home/notes.png" null: 2>&1)" != 0 ] ||
  fail "the double click on Notes did not list the folder"
xdotool mousemove 300 156 click 1
sleep 1
import -window root "$out" || fail "no screenshot"

python3 "$here/xclose.py" "$win"
for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
kill -0 $pid 2>/dev/null && fail "program did not end after close"
wait $pid; rc=$?; pid=""
[ $rc -eq 0 ] || fail "exit code $rc"
echo "the browser listed HomeDomain/Library and Notes; screen saved in $out"
