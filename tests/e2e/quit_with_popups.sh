#!/usr/bin/env bash
# With the main browser and two popups open, Ctrl+Q in a popup closes all three windows
# and the program exits with status 0.
source "$(dirname "$0")/e2e_lib.sh" "$1" quit_with_popups
need_display
start_bank
start_velmora "${base}two-popups"
wait_event popup-1-ran
wait_event popup-2-ran
win=$(main_window)
# The main window, the assistant window and two popups.
four_windows() { [ "$(visible_windows)" -ge 4 ]; }
wait_until 60 four_windows ||
  fail "expected the main window, the assistant window and two popups, saw $(visible_windows) windows"

# Ctrl+Q in a popup quits too: popups belong to the application like the main window.
# (The assistant window, shown at start, is not a popup.)
assistant=$(xdotool search --all --onlyvisible --pid "$velmora_pid" --name '^安全助手$' 2>/dev/null) ||
  true
popup=$(xdotool search --all --onlyvisible --pid "$velmora_pid" --classname . 2>/dev/null |
  grep -vx -e "$win" ${assistant:+$(printf -- '-e %s ' $assistant)} | head -n1) || true
[ -n "$popup" ] || fail "no popup window found"
press_ctrl_q "$popup"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
