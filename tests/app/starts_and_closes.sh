#!/usr/bin/env bash
# Starts the program with an empty home, waits for its main window, closes it as the close box
# does, and expects a clean exit that leaves the settings file and no private temporary folder.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config TMPDIR=$home/tmp
mkdir -p "$TMPDIR"

"$exe" & pid=$!
win=""
for _ in $(seq 1 100); do
  win=$(xdotool search --name '^Tolvane for iPad iPhone$' 2>/dev/null | head -1)
  [ -n "$win" ] && break
  kill -0 $pid 2>/dev/null || { echo "program ended before showing its window"; exit 1; }
  sleep 0.2
done
[ -n "$win" ] || { echo "main window did not appear"; kill $pid; exit 1; }
sleep 0.5
# A fresh home has no backup folder: the program says so in a message box over the window.
for _ in $(seq 1 25); do
  boxes=$(xdotool search --all --onlyvisible --pid $pid 2>/dev/null | grep -vx "$win")
  [ -n "$boxes" ] && break
  sleep 0.2
done
[ -n "$boxes" ] || { echo "no message about the missing backup folder"; kill $pid; exit 1; }
for box in $boxes; do python3 "$here/xclose.py" "$box"; done
sleep 0.5
python3 "$here/xclose.py" "$win"
for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
if kill -0 $pid 2>/dev/null; then echo "program did not end after close"; kill -9 $pid; exit 1; fi
wait $pid; rc=$?
[ $rc -eq 0 ] || { echo "exit code $rc"; exit 1; }
[ -d "$home/.config/OstrelSoft/Morvath" ] || { echo "program folder missing"; exit 1; }
[ "$(stat -c %a "$home/.config/OstrelSoft/Morvath")" = 700 ] || { echo "program folder not private"; exit 1; }
if ls "$TMPDIR" | grep -q '^morvath-'; then echo "private temporary folder left behind"; exit 1; fi
echo "main window shown and closed cleanly"
