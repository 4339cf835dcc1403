#!/usr/bin/env bash
# A page's alert and confirm are the client's own modal alerts ("信息", the page's text,
# the buttons "确认" or "确定"/"取消"), answered by keys; the page waits in its call and gets
# the answer; a prompt is the engine's own and never the client's alert.
source "$(dirname "$0")/e2e_lib.sh" "$1" browser_dialogs
source "$(dirname "$0")/browser_lib.sh"
need_display
start_bank
start_velmora "${base}dialogs"

# answer KEY NAME EVENT: the next alert (a new window, not the one answered before),
# answered with KEY until the page reports EVENT.
last=
awaited=
awaited_seen() { events | grep_q -x -- "$awaited"; }
answer() {
  local w= deadline=$((SECONDS + 30))
  while [ $SECONDS -lt $deadline ]; do
    w=$(window_named 信息)
    [ -n "$w" ] && [ "$w" != "$last" ] && break
    w=
    sleep 0.2
  done
  [ -n "$w" ] || fail "no alert for $2"
  last=$w
  [ -n "${VELMORA_E2E_SHOTS:-}" ] && screenshot "$w" "$VELMORA_E2E_SHOTS/alert-$2.png"
  awaited=$3
  keys_until 30 awaited_seen "$w" "$1" ||
    fail "$1 on the alert for $2 did not bring \"$3\" (events: $(events | tr '\n' ' '))"
}

answer Return alert alert-returned
answer Return confirm-yes "confirm-1 true"   # the first button, "确定"
answer Escape confirm-no "confirm-2 false"   # closed without "确定"
# The engine shows its own prompt inside the page; Return accepts the proposed text. (Shown
# as the client's alert instead, it would hold the page, and Return to the main window
# would answer nothing.)
awaited="prompt default-note"
keys_until 30 awaited_seen "$(main_window)" Return || fail "Return did not accept the page's prompt"
[ -z "$(window_named 信息)" ] || fail "the prompt was shown as the client's alert"

expect_traces <<TRACES
SimpleHandler::OnJSDialog 0 0 0
SimpleHandler::OnJSDialog 1 0 1
SimpleHandler::OnJSDialog 2 0 2
TRACES
press_ctrl_q "$(main_window)"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
