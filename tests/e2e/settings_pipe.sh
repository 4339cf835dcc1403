#!/usr/bin/env bash
# A named pipe that nobody writes in the settings file's place, whether VELMORA_SETTINGS
# names it or it lies in the bundle as velmora.conf, does not hold the start up: the
# program says it reads no settings from it and shows its window as without a settings
# file (the start page and the host that shows the network is up come from the environment
# here).
source "$(dirname "$0")/e2e_lib.sh" "$1" settings_pipe
source "$(dirname "$0")/browser_lib.sh"
need_display
start_bank
unset VELMORA_SETTINGS
export VELMORA_REACHABILITY_HOST=127.0.0.1

# shows_window_despite PIPE: Velmora started with the pipe as its settings file shows its
# main window, says why the pipe is not read, and quits on Ctrl+Q.
shows_window_despite() {
  win=$(main_window)
  grep -qxF "Velmora: the settings file $1 is not a regular file; it is not read" \
    "$work/velmora.err" || fail "standard error does not say that $1 is not read"
  press_ctrl_q "$win"
  wait_exit
  [ "$exit_status" -eq 0 ] || fail "exit status $exit_status with the pipe $1"
}

mkfifo "$work/settings.pipe"
VELMORA_SETTINGS="$work/settings.pipe" start_velmora "${base}downloads"
shows_window_despite "$work/settings.pipe"

# A copy of the bundle whose velmora.conf is a pipe (the engine's files are the build's).
mkdir -p "$work/bundle"
cp -r "$build/bundle/bin" "$work/bundle/"
ln -s "$build/bundle/lib" "$work/bundle/lib"
mkfifo "$work/bundle/velmora.conf"
velmora_program="$work/bundle/bin/Velmora" start_velmora "${base}downloads"
shows_window_despite "$work/bundle/velmora.conf"
echo "PASS"
