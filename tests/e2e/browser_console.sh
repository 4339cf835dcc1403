#!/usr/bin/env bash
# Console lines and script errors of a page, each printed once, with the address of the
# script it came from: every console method prints what it shows (a failed console.assert
# as "Assertion failed: ...", a passing one nothing); a missing showassitant() called in an
# async function, in a promise callback, or by a script of another origin (at its top
# level, in an onload or onclick handler it sets, from a timer) is printed with its whole
# message ("Script error." never) and so opens the assistant, unless the page cancels the
# error event; an unhandled rejection is printed too.
source "$(dirname "$0")/e2e_lib.sh" "$1" browser_console
source "$(dirname "$0")/browser_lib.sh"
need_display
start_bank
other=${base/127.0.0.1/localhost}

# A console line gets no line feed of its own: each is looked for within the output.
missing='Uncaught ReferenceError: showassitant is not defined'
rejected='Uncaught (in promise) ReferenceError: showassitant is not defined'
# The other origin's scripts, each on a page of its own too.
other_scripts=(other.js other-top.js other-onload.js other-onclick.js)
other_line() { echo "console[${other}p/$1]: $missing"; }

# printed_once LINE: the program printed LINE exactly once.
printed_once() { [ "$(grep -aoF -- "$1" "$work/velmora.out" | wc -l)" -eq 1 ]; }
# all_printed: every line of $expected was printed.
all_printed() {
  local line
  while IFS= read -r line; do
    grep -aqF -- "$line" "$work/velmora.out" || return 1
  done <<<"$expected"
}
# run_page URL: Velmora on URL prints every line of $expected, exactly once, and no other
# report of an error (no "Script error.", no second line of the same error under another
# address), and opens the assistant window.
run_page() {
  local line
  start_velmora "$1"
  if ! wait_until 60 all_printed; then
    while IFS= read -r line; do
      grep -aqF -- "$line" "$work/velmora.out" || echo "missing console line: $line" >&2
    done <<<"$expected"
    fail "console lines missing on $1"
  fi
  wait_window 安全助手 >/dev/null
  press_ctrl_q "$(main_window)"
  wait_exit
  [ "$exit_status" -eq 0 ] || fail "exit status $exit_status on $1"
  while IFS= read -r line; do
    printed_once "$line" || fail "printed $(grep -aoF -- "$line" "$work/velmora.out" | wc -l) times on $1: $line"
  done <<<"$expected"
  ! grep -aqF 'Script error.' "$work/velmora.out" || fail "a script error lost its message on $1"
  local reports
  reports=$(grep -aoF 'showassitant is not defined' "$work/velmora.out" | wc -l)
  [ "$reports" -eq "$(grep -cF 'showassitant is not defined' <<<"$expected")" ] ||
    fail "$reports reports of the missing showassitant on $1"
}

expected=$(
  cat <<LINES
console[${base}p/ext.js]: ext-log
console[${base}p/ext.js]: ext-info
console[${base}p/ext.js]: ext-warn
console[${base}p/ext.js]: ext-error
console[${base}p/ext.js]: ext-debug
console[${base}p/ext.js]: ext-dir
console[${base}p/ext.js]: ext-trace
console[${base}p/ext.js]: Assertion failed: ext-assert
console[${base}p/ext.js]: Uncaught (in promise) Error: declined
console[${base}p/async.js]: $rejected
console[${base}p/promise.js]: $rejected
LINES
)
for script in "${other_scripts[@]}"; do
  expected+=$'\n'$(other_line "$script")
done
run_page "${base}console-events"
! grep -aqF 'ext-assert-passed' "$work/velmora.out" || fail "a passing console.assert printed"

# Each of the other origin's errors opens the assistant by itself.
for script in "${other_scripts[@]}"; do
  expected=$(other_line "$script")
  run_page "${base}console-events?only=$script"
done

# A page whose own listener cancels the error event gets no whole text from the engine:
# the error prints as the event gave it, once.
muted='console[]: Script error.'
start_velmora "${base}console-events?only=other-top.js&cancel=1"
wait_until 60 grep -aqF -- "$muted" "$work/velmora.out" || fail "a cancelled error printed nothing"
press_ctrl_q "$(main_window)"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status after a cancelled error"
printed_once "$muted" || fail "a cancelled error printed more than once"
! grep -aqF 'showassitant' "$work/velmora.out" || fail "a cancelled error printed its message"
echo "PASS"
