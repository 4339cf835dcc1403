#!/usr/bin/env bash
# The assistant window's check tab with the real services: at load its page sends the
# three device reports, with the machine's facts, to the bank's report addresses; its check
# button asks the demo vendor library for the USB key, whose state file decides the answer
# (a key inserted: a result for the key; none: "未插入").
source "$(dirname "$0")/e2e_lib.sh" "$1" assistant_check
need_display
start_bank
export VELMORA_REPORT_BASE="${base}Assistant_Manage_Interface_Tarnis/"
prepare_resources
cp "$work/Resources/demo-key.state" "$work/key.state"
export VELMORA_DEMO_KEY_STATE="$work/key.state"

assistant_shown() { [ -n "$(window_named 安全助手)" ]; }

start_velmora "${base}#/login"
wait_event login-page-loaded
wait_until 60 assistant_shown || fail "the assistant window did not open at start"
assistant=$(window_named 安全助手)

# The reports carry what the machine says about itself, not empty documents.
report() { events | sed -n "s/^report: $1 //p" | head -n1; }
for name in maccollect deviceinfo behaviorlog2; do
  wait_until 30 sh -c "curl -fsS --max-time 10 '${base}__events' | grep -q '^report: $name {'" ||
    fail "the assistant page sent no $name report"
done
os=$(. /etc/os-release && echo "${PRETTY_NAME:-$NAME}")
echo "maccollect: $(report maccollect)"
report maccollect | grep_q '"action":"1"' || fail "maccollect: $(report maccollect)"
report maccollect | grep_q -E '"ov":"[^"]+"' || fail "maccollect has no system version"
report maccollect | grep_q -E '"uuid":"[^"]+"' || fail "maccollect has no machine id"
report deviceinfo | grep_q -E '"device_name":"[^"]+"' || fail "deviceinfo: $(report deviceinfo)"
report deviceinfo | grep_q '"device_type":"MacOS"' || fail "deviceinfo: $(report deviceinfo)"
report behaviorlog2 | grep_q '"event_name":"start_app"' || fail "behaviorlog2: $(report behaviorlog2)"

# The key row's badge: its background says the result's kind.
kind() {
  local p r g b
  p=$(pixel "$assistant" 697 455)
  IFS=, read -r r g b <<<"$p"
  if [ "$r" -gt "$b" ] && [ "$r" -gt "$g" ]; then echo bad
  elif [ "$g" -gt "$r" ] && [ "$g" -ge "$b" ]; then echo ok
  elif [ "$b" -gt "$r" ] && [ "$r" -gt 235 ]; then echo wait
  else echo "other($p)"; fi
}
key_is() { [ "$(kind)" = "$1" ]; }
key_bad() { key_is bad; }
key_waits() { key_is wait; }
# check UNTIL: the check button clicked until the key row shows UNTIL.
check() { click_until 30 "$1" "$assistant" 695 173; }

# With the demo key inserted the check finds it: its driver (for the demo key's type) is
# not installed on this machine, which the page shows as a problem.
check key_bad || fail "the check found no demo key within 30 s ($(kind))"
cp "$work/shot.png" "$work/check-key.png"
[ -n "${VELMORA_E2E_SHOTS:-}" ] && cp "$work/check-key.png" "$VELMORA_E2E_SHOTS"/

# The key is pulled: the next check says so.
sed -i 's/^ft3000.keytype = .*/ft3000.keytype = -1/' "$work/key.state"
check key_waits || fail "the check still shows a key after it was pulled ($(kind))"

press_ctrl_q "$(main_window)"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
