#!/usr/bin/env bash
# The automatic update check at start: when the bank lists a release that differs from the
# installed client and automatic updates are on (the fresh settings), the user is asked
# "检测到新版本，是否升级？"; the question's time is stored before the answer, and declining
# leaves the assistant window open and the client running.
source "$(dirname "$0")/e2e_lib.sh" "$1" update_question
need_display
VELMORA_DEMOBANK_DATA="$source_dir/tools/demobank/data" start_bank
prepare_resources
row() { sqlite3 -cmd '.timeout 10000' "$work/Resources/Rovel.db" "SELECT type FROM flag1 WHERE name='$1'"; }
[ "$(row update_time)" = 0 ] || fail "unexpected stored update_time"

question_shown() { [ -n "$(window_named 信息)" ]; }
start_velmora "${base}#/login"
wait_until 60 question_shown || fail "no update question at start"
question=$(window_named 信息)
screenshot "$question" "$work/update-question.png"
[ -n "${VELMORA_E2E_SHOTS:-}" ] && cp "$work/update-question.png" "$VELMORA_E2E_SHOTS"/
asked=$(row update_time)
[ "$asked" -gt 0 ] 2>/dev/null || fail "the question's time was not stored (update_time $asked)"
[ "$(row lastUpdateTime)" -gt 0 ] 2>/dev/null || fail "the check's time was not stored"

# Declined (the question closed without "是"): nothing is downloaded, the assistant stays.
question_gone() { ! question_shown; }
keys_until 30 question_gone "$question" Escape || fail "Escape did not close the update question"
[ -n "$(window_named 安全助手)" ] || fail "declining closed the assistant window"
press_ctrl_q "$(main_window)"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
# A download would have been asked for on the answer, before the program could end.
! events | grep_q -x "package: velmora-update.deb" || fail "declining started the download"
echo "PASS"
