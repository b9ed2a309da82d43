#!/usr/bin/env bash
# quit_signals.sh PROGRAM MAKE_SAMPLES
# A start removes the private temporary folders that killed runs left (their process gone), and
# keeps those of running processes; SIGTERM, SIGINT and SIGHUP then quit as File > Quit does: the
# window is saved, the exit code is 0 and the private folder, with its copies, is gone. They do
# so within seconds also while a modal dialog is up: the message of a missing backup folder at
# start, and the password prompt of an encrypted iOS 3 backup while the backups load.
set -u
exe=$1 samples=$2
home=$(mktemp -d)
pid=""
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$home"; }
trap cleanup EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config TMPDIR=$home/tmp
mkdir -p "$TMPDIR" "$home/.config/OstrelSoft/Morvath" "$home/Apple/MobileSync/Backup"
ini=$home/.config/OstrelSoft/Morvath/Morvath.ini

wait_window() {
  for _ in $(seq 1 100); do
    win=$(xdotool search --all --pid "$1" --name '^Tolvane for iPad iPhone$' 2>/dev/null | head -1)
    [ -n "$win" ] && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
wait_end() { for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.2; done; return 1; }

# A process that is surely gone: one that has ended.
sh -c 'exit 0' & dead=$!; wait $dead
mkdir -p "$TMPDIR/morvath-$dead-aB3dE9" && echo "decrypted" > "$TMPDIR/morvath-$dead-aB3dE9/sms.db"
mkdir -p "$TMPDIR/morvath-$$-kEEp01" "$TMPDIR/morvath-other"
ln -s "$home/Apple" "$TMPDIR/morvath-$dead-LiNk00"

for signal in TERM INT HUP; do
  rm -f "$ini"
  "$exe" & pid=$!
  wait_window $pid || { echo "SIG$signal: no window"; exit 1; }
  [ -e "$TMPDIR/morvath-$dead-aB3dE9" ] && { echo "a dead run's folder was left"; exit 1; }
  [ -d "$TMPDIR/morvath-$$-kEEp01" ] || { echo "a running process's folder was removed"; exit 1; }
  [ -d "$TMPDIR/morvath-other" ] && [ -L "$TMPDIR/morvath-$dead-LiNk00" ] || { echo "a foreign entry was removed"; exit 1; }
  [ -d "$home/Apple/MobileSync/Backup" ] || { echo "a link was followed"; exit 1; }
  own=$(ls -d "$TMPDIR"/morvath-$pid-* 2>/dev/null | head -1)
  [ -n "$own" ] || { echo "SIG$signal: no private folder of the run"; exit 1; }
  echo "copy" > "$own/copy.db"
  kill -s $signal $pid
  wait_end $pid || { echo "SIG$signal: did not quit"; exit 1; }
  wait $pid; rc=$?; pid=""
  [ $rc -eq 0 ] || { echo "SIG$signal: exit code $rc"; exit 1; }
  [ -e "$own" ] && { echo "SIG$signal: private folder left behind"; exit 1; }
  grep -q '^Window.\{0,1\} Width=' "$ini" 2>/dev/null || { echo "SIG$signal: the window was not saved"; exit 1; }
done
# A modal dialog up at start (the backup folder is missing, then a backup's password is asked
# while the backups load): the signal still quits, within a few seconds, leaving no private folder.
wait_dialog() {
  for _ in $(seq 1 150); do
    xdotool search --all --pid "$1" --onlyvisible --name "$2" >/dev/null 2>&1 && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
wait_quick() { for _ in $(seq 1 40); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.2; done; return 1; }
for dialog in "Message" "Enter Password"; do
  rm -rf "$home/Apple" "$TMPDIR"/morvath-*
  if [ "$dialog" = "Enter Password" ]; then
    mkdir -p "$home/samples"
    "$samples" "$home/samples" >/dev/null || { echo "sample backups not written"; exit 1; }
    mkdir -p "$home/Apple/MobileSync/Backup"
    mv "$home/samples/b3e1a9c7d5f3e1a9c7d5b3e1a9c7d5f3e1a9c7d5" "$home/Apple/MobileSync/Backup/"
    rm -rf "$home/samples"
  fi
  "$exe" & pid=$!
  wait_dialog $pid "^$dialog\$" || { echo "$dialog: the dialog did not come up"; exit 1; }
  kill -s TERM $pid
  wait_quick $pid || { echo "$dialog: SIGTERM under the dialog did not quit within 8 s"; exit 1; }
  wait $pid; rc=$?; pid=""
  [ $rc -eq 0 ] || { echo "$dialog: exit code $rc"; exit 1; }
  ls -d "$TMPDIR"/morvath-* >/dev/null 2>&1 && { echo "$dialog: private folder left behind"; exit 1; }
done
# The native folder chooser of File > Open is no window of the toolkit's list: SIGTERM and SIGHUP
# under it still quit within 5 s, leaving no private folder.
rm -rf "$home/Apple" "$TMPDIR"/morvath-*
mkdir -p "$home/Apple/MobileSync/Backup"
wait_5s() { for _ in $(seq 1 25); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.2; done; return 1; }
for signal in TERM HUP; do
  rm -f "$ini"
  "$exe" & pid=$!
  wait_window $pid || { echo "chooser SIG$signal: no window"; exit 1; }
  geometry=$(xdotool getwindowgeometry --shell "$win")
  eval "$geometry"
  chooser=""
  for _ in 1 2 3 4 5; do
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) key ctrl+o
    wait_dialog $pid '^Select folder that contain backup$' && { chooser=1; break; }
  done
  [ -n "$chooser" ] || { echo "chooser SIG$signal: the folder chooser did not come up"; exit 1; }
  ls -d "$TMPDIR"/morvath-$pid-* >/dev/null 2>&1 || { echo "chooser SIG$signal: no private folder"; exit 1; }
  kill -s $signal $pid
  wait_5s $pid || { echo "chooser SIG$signal: did not quit within 5 s under the folder chooser"; exit 1; }
  wait $pid; rc=$?; pid=""
  [ $rc -eq 0 ] || { echo "chooser SIG$signal: exit code $rc"; exit 1; }
  ls -d "$TMPDIR"/morvath-* >/dev/null 2>&1 && { echo "chooser SIG$signal: private folder left behind"; exit 1; }
done
echo "stale folders removed; every termination signal quits cleanly, under a modal dialog and the folder chooser too"
