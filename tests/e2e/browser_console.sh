#!/usr/bin/env bash
# Console lines and script errors of a page, each printed with the address of the script
# it came from: every console method prints what it shows (a failed console.assert as
# "Assertion failed: ...", a passing one nothing); a missing showassitant() called in an
# async function, in a promise callback, or from a timer of a script of another origin is
# printed with its whole message ("Script error." never) and so opens the assistant; an
# unhandled rejection is printed too.
source "$(dirname "$0")/e2e_lib.sh" "$1" browser_console
source "$(dirname "$0")/browser_lib.sh"
need_display
start_bank
other=${base/127.0.0.1/localhost}
start_velmora "${base}console-events"

# A console line gets no line feed of its own: each is looked for within the output.
missing='Uncaught ReferenceError: showassitant is not defined'
rejected='Uncaught (in promise) ReferenceError: showassitant is not defined'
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
console[${other}p/other.js]: $missing
LINES
)
all_printed() {
  local line
  while IFS= read -r line; do
    grep -aqF -- "$line" "$work/velmora.out" || return 1
  done <<<"$expected"
}
if ! wait_until 30 all_printed; then
  while IFS= read -r line; do
    grep -aqF -- "$line" "$work/velmora.out" || echo "missing console line: $line" >&2
  done <<<"$expected"
  fail "console lines missing"
fi
! grep -aqF 'ext-assert-passed' "$work/velmora.out" || fail "a passing console.assert printed"
! grep -aqF 'Script error.' "$work/velmora.out" || fail "a script error lost its message"
wait_window 安全助手 >/dev/null
press_ctrl_q "$(main_window)"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
