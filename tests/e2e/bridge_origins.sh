#!/usr/bin/env bash
# Who may use the pages' bridge, end to end: a cross-origin iframe in the bank's page
# ("localhost" against the bank's "127.0.0.1", the same server) can neither read the
# settings snapshot through asyncallc("getdb") nor open the settings window through
# callc("showsettings"); commands are compared whole (one with U+0000 or an unpaired
# surrogate after the known word does nothing); a 5 MiB parameter is never sent. The bank
# page's own "getdb" still answers.
source "$(dirname "$0")/e2e_lib.sh" "$1" bridge_origins
need_display
start_bank
prepare_resources
sqlite3 -cmd '.timeout 10000' "$work/Resources/Rovel.db" "UPDATE flag1 SET type = '137' WHERE name = 'scaleindex'"
start_velmora "${base}bridge-origins-test"
for _ in $(seq 150); do
  events | grep_q -x -e frame-called -e bridge-missing -e frame-bridge-missing && break
  sleep 0.2
done
if events | grep_q -x bridge-missing; then
  echo "SKIP: this build's renderer module has no bridge"
  exit 77
fi
wait_event frame-called
wait_event "bank-getdb 137"
wait_event settled
for never in frame-getdb-answered nul-answered surrogate-answered frame-bridge-missing; do
  ! events | grep_q -x "$never" || fail "unexpected \"$never\""
done

[ -z "$(window_named 设置)" ] || fail "the settings window opened"
logs() { cat "$work/velmora.out" "$work/velmora.err"; }
logs | grep_q "asyncallc from a frame of http://localhost:[0-9]* ignored" ||
  fail "no log line for the foreign frame's asyncallc"
logs | grep_q "callc of [0-9]* bytes ignored: larger than 4194304 bytes" ||
  fail "no log line for the 5 MiB message"

press_ctrl_q "$(main_window)"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
