#!/usr/bin/env bash
# Without a reachable host at start the user is told "设备未联网，请检查网络！" once; after
# "确定" the start goes on and the bank page loads.
source "$(dirname "$0")/e2e_lib.sh" "$1" network_alert
need_display
start_bank
export VELMORA_REACHABILITY_HOST=
start_velmora "${base}#/login"
alert() {
  xdotool search --all --onlyvisible --pid "$velmora_pid" --name '^信息$' 2>/dev/null | head -n1
}
has_alert() { [ -n "$(alert)" ]; }
wait_until 60 has_alert || fail "no alert about the network"
screenshot "$(alert)" "$work/alert.png"
cp "$work/alert.png" "$build/e2e-network-alert.png"
# The start waits for the answer.
events | grep_q -x login-page-loaded && fail "the bank page loaded before the alert was answered"
login_loaded() { events | grep_q -x login-page-loaded; }
keys_until 30 login_loaded "$(alert)" Return || fail "Return on the alert did not let the bank page load"
win=$(main_window)
press_ctrl_q "$win"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
