#!/usr/bin/env bash
# Two copies with one home: the second is told "Another program instance is already running,
# aborting." (a "Message" box), ends without a window of its own and leaves the first running.
# The first restores the saved window size, falls back to the system's temporary folder when
# the configured one is gone, and saves its window on close.
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; rm -rf "$home"; }
trap cleanup EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config TMPDIR=$home/tmp
mkdir -p "$TMPDIR" "$home/.config/OstrelSoft/Morvath" "$home/Apple/MobileSync/Backup"
ini=$home/.config/OstrelSoft/Morvath/Morvath.ini
cat > "$ini" <<INI
[Options]
Temporary Folder=$home/gone
Window Position X=10
Window Position Y=10
Window Width=1000
Window Height=700
INI

wait_window() { # wait_window PID [NAME]: prints the id of a shown window of that process
  local pid=$1 name=${2:-} win=""
  for _ in $(seq 1 100); do
    if [ -n "$name" ]; then
      win=$(xdotool search --all --pid "$pid" --name "$name" 2>/dev/null | head -1)
    else
      win=$(xdotool search --all --onlyvisible --pid "$pid" 2>/dev/null | head -1)
    fi
    [ -n "$win" ] && { echo "$win"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
wait_end() { for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.2; done; return 1; }

"$exe" & first=$!; pids+=($first)
main=$(wait_window $first '^Tolvane for iPad iPhone$') || { echo "first copy showed no window"; exit 1; }
size=$(xdotool getwindowgeometry "$main" | sed -n 's/.*Geometry: //p')
[ "$size" = 1000x700 ] || { echo "saved size not restored: $size"; exit 1; }
ls "$TMPDIR" | grep -q '^morvath-' || { echo "no private folder in the system's temporary folder"; exit 1; }
[ -e "$home/gone" ] && { echo "the configured folder was created"; exit 1; }
# The single-instance lock lies in the program's folder, not in the home folder.
[ -e "$home/Tolvane" ] && { echo "lock file left in the home folder"; exit 1; }
[ -e "$home/.config/OstrelSoft/Morvath/Tolvane" ] || { echo "no lock file in the program folder"; exit 1; }

"$exe" & second=$!; pids+=($second)
# Without a window manager the box's caption is not readable from outside: any shown window of
# the second copy is its message (the text itself is checked in the application tests).
box=$(wait_window $second) || { echo "second copy showed no message"; exit 1; }
if xdotool search --all --pid $second --name '^Tolvane for iPad iPhone$' >/dev/null 2>&1; then
  echo "second copy opened a main window"; exit 1
fi
python3 "$here/xclose.py" "$box"
wait_end $second || { echo "second copy did not end"; exit 1; }
wait $second; rc=$?
[ $rc -ne 0 ] || { echo "second copy ended as if it had run"; exit 1; }
kill -0 $first 2>/dev/null || { echo "first copy ended too"; exit 1; }

python3 "$here/xclose.py" "$main"
wait_end $first || { echo "first copy did not end after close"; exit 1; }
wait $first; rc=$?
[ $rc -eq 0 ] || { echo "first copy: exit code $rc"; exit 1; }
grep -q '^Window Width=1000$' "$ini" || { echo "window size not saved"; cat "$ini"; exit 1; }
grep -q '^PaneStr=layout2|' "$ini" || { echo "pane layout not saved"; exit 1; }
if ls "$TMPDIR" | grep -q '^morvath-'; then echo "private temporary folder left behind"; exit 1; fi
echo "single instance kept; settings restored and saved"
