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
# The close button sits at the right end of the title bar.
xdotool mousemove --window "$win" $((WIDTH - 25)) 24 click --window "$win" 1 2>/dev/null || true
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
