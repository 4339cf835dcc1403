#!/usr/bin/env bash
# The pages' bridge end to end: "getdb" answers the first of two waiting callbacks with the
# settings snapshot of the Resources folder's database, commands without an answer never
# call back, calls with wrong arguments do nothing, "checkupdate" runs the update check once
# (which tells the user that the installed client is the current release),
# and "showassitant" opens the assistant window while no call opened the settings window.
source "$(dirname "$0")/e2e_lib.sh" "$1" bridge
need_display
start_bank
# A value no fresh database holds, so the answer must come from this one.
prepare_resources
sqlite3 -cmd '.timeout 10000' "$work/Resources/Rovel.db" "UPDATE flag1 SET type = '137' WHERE name = 'scaleindex'"
# A stored configuration whose release is the installed client.
cp "$bank_data/config.xml" "$work/Resources/getXML4.txt"
start_velmora "${base}bridge-test"
# (Bounded by time, not by a count of asks: each ask of a busy bank may take seconds.)
bridge_reported() {
  events | grep_q -x -e wrong-arguments-quiet -e wrong-arguments-threw -e bridge-missing
}
wait_until 30 bridge_reported || true
if events | grep_q -x bridge-missing; then
  echo "SKIP: this build's renderer module has no bridge"
  exit 77
fi
wait_event wrong-arguments-quiet
wait_event "getdb-first 137"
wait_event settled
for never in wrong-arguments-threw getdb-second showsettings-answered callc-answered; do
  ! events | grep_q -x "$never" || fail "unexpected \"$never\""
done

assistant_shown() { [ -n "$(window_named 安全助手)" ]; }
wait_until 60 assistant_shown || fail "the assistant window did not open"
[ -z "$(window_named 设置)" ] || fail "the settings window opened"
checks=$(grep -o checkUpdateNow "$work/velmora.out" | wc -l)
[ "$checks" -eq 1 ] || fail "the update check ran $checks times, expected once"
alert_shown() { [ -n "$(window_named 信息)" ]; }
wait_until 30 alert_shown || fail "the update check did not say the client is up to date"
alert_gone() { ! alert_shown; }
keys_until 30 alert_gone "$(window_named 信息)" Return || fail "the up-to-date alert did not close on Return"

press_ctrl_q "$(main_window)"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
