#!/usr/bin/env bash
# The main window's close button, answered "确定", closes the bank browser; the window lets
# itself close once the browser is closing, and the program exits with status 0.
source "$(dirname "$0")/e2e_lib.sh" "$1" close_button
need_display
start_bank
prepare_resources
sqlite3 -cmd '.timeout 10000' "$work/Resources/Rovel.db" "UPDATE flag1 SET type = '1' WHERE name = 'close'"
start_velmora "${base}#/login"
wait_event login-page-loaded
win=$(main_window)
question() {
  xdotool search --all --onlyvisible --pid "$velmora_pid" --name '^信息$' 2>/dev/null | head -n1
}
has_question() { [ -n "$(question)" ]; }
# The close button is the first of the window's own buttons, at the left end of the title
# bar; it is clicked until the program asks.
click_until 30 has_question "$win" 20 15 || fail "the close button did not ask within 30 s"
keys_until 30 velmora_ended "$(question)" Return || fail "Return on the question did not end the program"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
