#!/usr/bin/env bash
# The assistant window's check tab comes to a result with a USB key attached and without
# one. The bank lists the security controls and the drivers of the three key families; the
# controls and the FT family's driver are installed here. With the demo FT key attached the
# client examines the attached key's driver for every driver the page asks about, so the
# check passes as a whole (the other families' drivers are not needed); with the key pulled
# each family's driver is examined as asked, and the two missing ones are problems.
source "$(dirname "$0")/e2e_lib.sh" "$1" assistant_check_key
need_display

# The bank's configuration: its files are the test's own, installed or not.
installed="$work/installed"
mkdir -p "$installed"
printf 'safe' >"$installed/safe.so"
printf 'sign' >"$installed/sign.so"
printf 'ft' >"$installed/ft.so"
md5() { md5sum <"$1" | cut -c1-32; }
item() { # TYPE NAME FILE DIGEST
  printf '  <item type="%s" name="%s"><file local="%s" md5="%s"/></item>\n' "$1" "$2" "$3" "$4"
}
export VELMORA_DEMOBANK_DATA="$work/bankdata"
mkdir -p "$VELMORA_DEMOBANK_DATA"
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<config>'
  echo '  <data name="bank_url">{base}#/login</data>'
  item safe "安全控件" "$installed/safe.so" "$(md5 "$installed/safe.so")"
  item sign "签名组件" "$installed/sign.so" "$(md5 "$installed/sign.so")"
  item 0 "FT USB key driver" "$installed/ft.so" "$(md5 "$installed/ft.so")"
  item 1 "WD USB key driver" "$installed/wd.so" "0cc175b9c0f1b6a831c399e269772661"
  item 2 "HDZB USB key driver" "$installed/hdzb.so" "4a8a08f09d37b73795649038408b5f33"
  # The installed client is the current release: no update question.
  echo "  <appinfo><detect remote=\"{assistant}packages/velmora-update.deb\" md5=\"$(md5 "$build/bundle/bin/Velmora")\" type=\"0\"/></appinfo>"
  echo '</config>'
} >"$VELMORA_DEMOBANK_DATA/config.xml"

start_bank
prepare_resources
cp "$work/Resources/demo-key.state" "$work/key.state"
export VELMORA_DEMO_KEY_STATE="$work/key.state"

assistant_shown() { [ -n "$(window_named 安全助手)" ]; }

start_velmora "${base}#/login"
wait_event login-page-loaded
wait_until 30 assistant_shown || fail "the assistant window did not open at start"
assistant=$(raise_named 安全助手)

# The score ring's border: green once a finished check found no problem, orange once the
# check found one, grey while it is under way (or stuck).
ring() {
  local p r g b
  p=$(pixel "$assistant" 53 196)
  IFS=, read -r r g b <<<"$p"
  if [ "$g" -gt 100 ] && [ "$g" -gt $((r + 40)) ] && [ "$g" -gt $((b + 40)) ]; then echo passed
  elif [ "$r" -gt 200 ] && [ "$g" -lt 160 ] && [ "$b" -lt 60 ]; then echo problems
  else echo "unfinished($p)"; fi
}
ring_is() { [ "$(ring)" = "$1" ]; }
# check_until RESULT WHY: the check button is clicked, and clicked again, until the ring
# shows RESULT (a click may come before the page has the bank's list, or miss the window).
check_until() {
  local deadline=$((SECONDS + 40))
  while :; do
    xdotool mousemove --window "$assistant" 695 173 click --window "$assistant" 1 2>/dev/null || true
    wait_until 5 ring_is "$1" && return 0
    [ $SECONDS -lt $deadline ] || fail "the check came to \"$(ring)\", not \"$1\" ($2)"
  done
}

check_until passed "demo FT key attached"
cp "$work/shot.png" "$work/check-key-attached.png"
[ -n "${VELMORA_E2E_SHOTS:-}" ] && cp "$work/check-key-attached.png" "$VELMORA_E2E_SHOTS"/

sed -i 's/^ft3000.keytype = .*/ft3000.keytype = -1/' "$work/key.state"
check_until problems "key pulled: the WD and HDZB drivers are missing"
cp "$work/shot.png" "$work/check-no-key.png"
[ -n "${VELMORA_E2E_SHOTS:-}" ] && cp "$work/check-no-key.png" "$VELMORA_E2E_SHOTS"/

sed -i 's/^ft3000.keytype = .*/ft3000.keytype = 0/' "$work/key.state"
check_until passed "demo FT key attached again"

press_ctrl_q "$(main_window)"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
