#!/usr/bin/env bash
# Hostile pages against the pages' bridge, end to end ("localhost" stands for another
# origin beside the bank's "127.0.0.1", the same server):
# - two documents at the bank's own address whose origin is opaque, one in a frame with
#   sandbox="allow-scripts", one served with "Content-Security-Policy: sandbox
#   allow-scripts", call asyncallc("getdb") and callc("showsettings"); the bank's page
#   then asks "getdb" itself;
# - a frame of the other origin inside the bank's page navigates itself to the bank and
#   calls asyncallc("getdb") and callc("showsettings") in rounds while the navigation is
#   pending (the bank holds the answer until it has called);
# - a top-level page of the other origin calls through bridge functions it kept from its
#   frame's document, while that frame navigates to the bank and after the bank's page
#   has replaced that document;
# - the same page floods the bridge with 20 000 refused calls;
# - it then navigates the main frame to the bank and calls in rounds while that is pending.
# No answer may reach the other origin or a sandboxed document, the settings window never
# opens, each bank page the attacks land on (and a popup of the bank's own) still gets its
# own answer, and the refusals fill no more than a few log lines.
source "$(dirname "$0")/e2e_lib.sh" "$1" bridge_hostile
need_display
start_bank
prepare_resources
sqlite3 -cmd '.timeout 10000' "$work/Resources/Rovel.db" "UPDATE flag1 SET type = '137' WHERE name = 'scaleindex'"
start_velmora "${base}bridge-hostile"
# The bank's own popup gets its answer.
wait_event "popup-landing-getdb 137"
# Both documents are sandboxed indeed, and both have called.
for who in sandbox-attr sandbox-csp; do
  wait_event "$who-origin null"
  wait_event "$who-calls-made"
done
# The bank's page asked after them, and answers come in the order of the calls: once its
# answer is there, any answer to a sandboxed document would have come before it.
wait_event "sandbox-host-getdb 137"
for never in sandbox-attr-getdb-answered sandbox-csp-getdb-answered; do
  ! events | grep_q -x "$never" || fail "an answer reached a sandboxed document: \"$never\""
done
[ -z "$(window_named 设置)" ] || fail "a sandboxed document opened the settings window"
wait_event frame-calls-made
wait_event "frame-landing-getdb 137"
wait_event kept-pending-calls-made
wait_event "kept-landing-getdb 137"
wait_event kept-calls-made
wait_event flood-done 120
wait_event top-calls-made
wait_event "top-landing-getdb 137"
for never in frame-getdb-answered kept-getdb-answered top-getdb-answered; do
  ! events | grep_q -x "$never" || fail "an answer reached the other origin: \"$never\""
done

[ -z "$(window_named 设置)" ] || fail "the settings window opened"

logged() { grep -q -e "$1" "$work/velmora.out" "$work/velmora.err"; }
logged "from a frame of http://localhost:[0-9]* ignored: not one of the bank's origins" ||
  fail "no log line for the other origin's calls"
logged "from a document no longer shown in its frame ignored" ||
  fail "no log line for the kept functions' calls"
logged "from a frame of http://127.0.0.1:[0-9]* ignored: the document's origin is opaque" ||
  fail "no log line for the sandboxed documents' calls"
# Tens of thousands of refused calls (20 000 of them in the flood): the first of each frame,
# origin and reason, then a count every 10 s.
lines=$(cat "$work/velmora.out" "$work/velmora.err" | grep -c "Bridge: " || true)
[ "$lines" -le 40 ] || fail "$lines log lines for refused bridge calls"

press_ctrl_q "$(main_window)"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
