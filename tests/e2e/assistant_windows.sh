#!/usr/bin/env bash
# The assistant's windows in the real program: the assistant window opens with the main
# window on its check tab, 800 x 580 and centred on the main window, its page reports the
# device to the bank's report addresses; a page's "showassitant" switches it to the question
# tab; the settings window saves a value that its page shows again after a new start; the
# assistant's two pages share a web process that the bridge's module never enters.
source "$(dirname "$0")/e2e_lib.sh" "$1" assistant_windows
need_display
start_bank
export VELMORA_REPORT_BASE="${base}Assistant_Manage_Interface_Tarnis/"

assistant_shown() { [ -n "$(window_named 安全助手)" ]; }
settings_shown() { [ -n "$(window_named 设置)" ]; }
geometry() { xdotool getwindowgeometry --shell "$1"; }
light() { [ "${1%%,*}" -gt 200 ]; }  # the page's light background, not the blue header
# Where the settings page has its switches (update, start at login) and its save button.
UPDATE_Y=115
AUTOSTART_Y=228
SAVE_Y=448
# The track below the knob: blue when on, grey when off.
switch_on() { local p; p=$(pixel "$1" 430 $(($2 + 9))); [ "${p%%,*}" -lt 100 ]; }

start_velmora "${base}assistant-calls"
wait_event calls-page-loaded
wait_until 60 assistant_shown || fail "the assistant window did not open at start"
main=$(main_window)
assistant=$(window_named 安全助手)
eval "$(geometry "$main" | sed 's/^/M_/')"
eval "$(geometry "$assistant" | sed 's/^/A_/')"
[ "$A_WIDTH" -eq 800 ] && [ "$A_HEIGHT" -eq 580 ] || fail "assistant window is ${A_WIDTH}x${A_HEIGHT}"
dx=$((A_X - (M_X + (M_WIDTH - A_WIDTH) / 2)))
dy=$((A_Y - (M_Y + (M_HEIGHT - A_HEIGHT) / 2)))
[ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] || fail "assistant window not centred on the main window (off by $dx, $dy)"

# The page loaded, asked for the device reports and sent each to its address.
for report in maccollect deviceinfo behaviorlog2; do
  wait_until 30 sh -c "curl -fsS --max-time 10 '${base}__events' | grep -q '^report: $report '" ||
    fail "the assistant page sent no $report report"
done

# Check tab at start: its tab is the light one, the question tab's is not (once the window
# is raised and drawn).
assistant=$(raise_named 安全助手)
check_tab() { light "$(pixel "$assistant" 60 100)" && ! light "$(pixel "$assistant" 180 100)"; }
wait_until 30 check_tab || fail "the check tab is not the selected tab at start (pixels $(pixel "$assistant" 60 100), $(pixel "$assistant" 180 100))"
cp "$work/shot.png" "$work/assistant-check.png"

# A bank page's "showassitant" with "1": the question tab.
question_asked() { events | grep_q -x question-asked; }
click_until 30 question_asked "$main" 20 $((M_HEIGHT - 20)) || fail "a click on the bank page did not ask for the question tab"
question_tab() { light "$(pixel "$assistant" 180 100)" && ! light "$(pixel "$assistant" 60 100)"; }
wait_until 30 question_tab || fail "showassitant did not switch to the question tab"
cp "$work/shot.png" "$work/assistant-question.png"

# Settings: the page shows the stored values; turning "开机时自动启动" on and saving stores it.
row() { sqlite3 -cmd '.timeout 10000' "$work/Resources/Rovel.db" "SELECT type FROM flag1 WHERE name='$1'"; }
[ "$(row autostart)" = 0 ] || fail "unexpected stored autostart value"
ask_settings() { keys_until 30 settings_shown "$main" s; }
ask_settings || fail "the settings window did not open"
settings=$(raise_named 设置)
eval "$(geometry "$settings" | sed 's/^/S_/')"
[ "$S_WIDTH" -eq 480 ] && [ "$S_HEIGHT" -eq 480 ] || fail "settings window is ${S_WIDTH}x${S_HEIGHT}"
# The update switch (on in the stored values), then 开机时自动启动 turned on (clicked once:
# a second click would turn it off again), then 保存 at the bottom right.
wait_until 30 switch_on "$settings" "$UPDATE_Y" || fail "the settings page does not show the stored values"

# The bridge's web-process module is in the bank page's process only; the assistant
# window's page and the settings window's share one web process without it.
web_processes() { pgrep -P "$velmora_pid" -x WebKitWebProces || true; }
with_bridge() {
  local p
  for p in $(web_processes); do
    grep -q Velmora_Helper_renderer "/proc/$p/maps" 2>/dev/null && echo "$p"
  done
  true
}
process_split() { [ "$(web_processes | wc -l)" -eq 2 ] && [ "$(with_bridge | wc -l)" -eq 1 ]; }
wait_until 30 process_split ||
  fail "web processes: $(web_processes | wc -l), with the bridge module: $(with_bridge | wc -l) (expected 2 and 1)"
cp "$work/shot.png" "$work/settings-before.png"
[ -n "${VELMORA_E2E_SHOTS:-}" ] && cp "$work/settings-before.png" "$VELMORA_E2E_SHOTS"/
click_at "$settings" 423 "$AUTOSTART_Y"
wait_until 30 switch_on "$settings" "$AUTOSTART_Y" || fail "a click did not turn 开机时自动启动 on"
saved() { [ "$(row autostart)" = 1 ]; }
click_until 30 saved "$settings" 420 "$SAVE_Y" || fail "saving the settings page did not store \"autostart\""
[ "$(row update)" = 1 ] && [ "$(row scaleindex)" = 100 ] || fail "the save changed other values"
ls "$XDG_CONFIG_HOME"/autostart/*.desktop >/dev/null 2>&1 || fail "the save did not add the login item"

press_ctrl_q "$main"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"

# A new start shows the stored value: the start-at-login switch is on.
start_velmora "${base}assistant-calls"
wait_event calls-page-loaded
main=$(main_window)
eval "$(geometry "$main" | sed 's/^/M_/')"
# The bank page takes the keys once it has been clicked. A click also asks for the
# assistant window, which hides the settings window: the keys come only once the page has
# reported a click of this start, so that no late click undoes them.
clicks_before=$(events | grep -cx question-asked || true)
clicked_again() { [ "$(events | grep -cx question-asked || true)" -gt "$clicks_before" ]; }
click_until 30 clicked_again "$main" 20 $((M_HEIGHT - 20)) ||
  fail "a click on the bank page was not seen after the new start ($(events | tr "\n" " "))"
ask_settings || fail "the settings window did not open after the new start ($(events | tr "\n" " "))"
# A click the program handles late asks for the assistant window, which hides the settings
# window again: it is then asked for once more.
last_pixel=
saved_value_shown() {
  local w
  w=$(window_named 设置)
  if [ -z "$w" ]; then
    ask_settings || true
    return 1
  fi
  xdotool windowraise "$w" 2>/dev/null && import -window "$w" "$work/shot.png" 2>/dev/null ||
    return 1
  last_pixel=$(convert "$work/shot.png" -crop "1x1+430+$((AUTOSTART_Y + 9))" \
    -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info: 2>/dev/null) || return 1
  [ -n "$last_pixel" ] && [ "${last_pixel%%,*}" -lt 100 ]
}
wait_until 90 saved_value_shown ||
  fail "the settings page does not show the saved value (pixel ${last_pixel:-none})"
cp "$work/shot.png" "$work/settings.png"
[ -n "${VELMORA_E2E_SHOTS:-}" ] && cp "$work"/assistant-*.png "$work"/settings.png "$VELMORA_E2E_SHOTS"/
press_ctrl_q "$(main_window)"
wait_exit
echo "PASS"
