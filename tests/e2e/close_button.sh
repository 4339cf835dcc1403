#!/usr/bin/env bash
# The main window's close button closes the bank browser; the window lets itself close once
# the browser is closing, and the program exits with status 0.
source "$(dirname "$0")/e2e_lib.sh" "$1" close_button
need_display
start_bank
start_velmora "${base}#/login"
wait_event login-page-loaded
win=$(main_window)
eval "$(xdotool getwindowgeometry --shell "$win")"
# The close button sits at the right end of the title bar. Windows of tests running side by
# side may lie over it and take the pointer, so the window is raised and the click repeated
# until the program reacts.
for _ in $(seq 10); do
  xdotool windowraise "$win" 2>/dev/null || true
  xdotool mousemove --window "$win" $((WIDTH - 25)) 24 click --window "$win" 1 2>/dev/null || true
  for _ in $(seq 20); do
    kill -0 "$velmora_pid" 2>/dev/null || break 2
    sleep 0.1
  done
done
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
