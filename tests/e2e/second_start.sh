#!/usr/bin/env bash
# Starting Velmora again hands over to the running one and ends at once; the running one
# shows its main window again when it was hidden.
source "$(dirname "$0")/e2e_lib.sh" "$1" second_start
need_display
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "SKIP: no session bus (run under dbus-run-session)"
  exit 77
fi
start_bank
start_velmora "${base}#/login"
wait_event login-page-loaded
win=$(main_window)
first=$velmora_pid

# Every window of the program goes off screen behind its back (the assistant window is
# shown beside the main window from the start).
for w in $(xdotool search --all --onlyvisible --pid "$velmora_pid" --classname . 2>/dev/null); do
  xdotool windowunmap --sync "$w" 2>/dev/null || true
done
[ "$(visible_windows)" -eq 0 ] || fail "a window of the program is still on screen"
# The running program learns of the unmapping through its event queue; under load it may
# not have read it yet when the second start arrives, so a start that found the window
# still shown is repeated.
shown() { [ "$(visible_windows)" -ge 1 ]; }
back=
for _ in 1 2 3 4; do
  status=0
  VELMORA_APPLICATION_ID="org.velmora.e2e.second_start.p$$" VELMORA_RESOURCES="$work/Resources" \
    timeout 20 "$build/bundle/bin/Velmora" >"$work/second.out" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "the second start ended with status $status"
  if ! kill -0 "$first" 2>/dev/null; then
    status=0
    wait "$first" || status=$?
    fail "the first Velmora has gone with status $status"
  fi
  if wait_until 30 shown; then
    back=1
    break
  fi
done
[ -n "$back" ] || fail "the hidden main window did not come back"

press_ctrl_q "$(main_window)"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
