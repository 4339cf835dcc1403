#!/usr/bin/env bash
# The main window's close button with the settings row "close" at "1": the question
# "确定关闭客户端？" comes up; "取消" (a click on it, or Escape) leaves everything as it was,
# "确定" (Return) closes the client, which exits with status 0. With "close" at "0" the
# close button hides every window of the program without asking, and starting the program
# again brings them back.
source "$(dirname "$0")/e2e_lib.sh" "$1" close_question
need_display

question() {
  xdotool search --all --onlyvisible --pid "$velmora_pid" --name '^信息$' 2>/dev/null | head -n1
}
has_question() { [ -n "$(question)" ]; }
no_question() { [ -z "$(question)" ]; }

# The close button is the first of the window's own buttons, at the left end of the title
# bar; it is clicked until the program reacts (CHECK is the reaction looked for).
click_close() {
  click_until 30 "$2" "$1" 20 15 || fail "the close button had no effect within 30 s ($2)"
}

start_bank
prepare_resources
sqlite3 -cmd '.timeout 10000' "$work/Resources/Rovel.db" "UPDATE flag1 SET type = '1' WHERE name = 'close'"
start_velmora "${base}#/login"
wait_event login-page-loaded
win=$(main_window)

# 取消 by a click: the alert's buttons share its bottom row, 确定 first, 取消 second.
click_close "$win" has_question
dialog=$(question)
screenshot "$dialog" "$work/question.png"
cp "$work/question.png" "$build/e2e-close-question.png"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
click_until 30 no_question "$dialog" $((WIDTH * 3 / 4)) $((HEIGHT - 20)) ||
  fail "取消 did not close the question"
# (The next question shows that the program went on.)
kill -0 "$velmora_pid" 2>/dev/null || fail "取消 ended the program"
[ "$(visible_windows)" -ge 1 ] || fail "取消 hid the main window"

# 取消 by Escape.
click_close "$win" has_question
keys_until 30 no_question "$(question)" Escape || fail "Escape did not close the question"
kill -0 "$velmora_pid" 2>/dev/null || fail "Escape ended the program"

# 确定 by Return: the client closes and exits normally.
click_close "$win" has_question
keys_until 30 velmora_ended "$(question)" Return || fail "Return on the question did not end the program"
wait_exit 30
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status after 确定"

# "close" at "0": the close button hides the program without a question.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "PASS (hiding not checked: no session bus, run under dbus-run-session)"
  exit 0
fi
sqlite3 -cmd '.timeout 10000' "$work/Resources/Rovel.db" "UPDATE flag1 SET type = '0' WHERE name = 'close'"
start_velmora "${base}#/login"
wait_event login-page-loaded
win=$(main_window)
assistant_shown() { xdotool search --all --onlyvisible --pid "$velmora_pid" --name '安全助手' >/dev/null 2>&1; }
wait_until 60 assistant_shown || fail "the assistant window is not shown at start"
all_hidden() { [ "$(visible_windows)" -eq 0 ]; }
click_close "$win" all_hidden
has_question && fail "the question came up with \"close\" at 0"
kill -0 "$velmora_pid" 2>/dev/null || fail "hiding ended the program"

# A second start brings back the main window and the assistant window.
both_back() { [ -n "$(main_window 2>/dev/null)" ] && assistant_shown; }
VELMORA_APPLICATION_ID="org.velmora.e2e.close_question.p$$" VELMORA_RESOURCES="$work/Resources" \
  timeout 20 "$build/bundle/bin/Velmora" >"$work/second.out" 2>&1 || fail "the second start failed"
wait_until 30 both_back || fail "the hidden windows did not come back"
press_ctrl_q "$(main_window)"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
