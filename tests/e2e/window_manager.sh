#!/usr/bin/env bash
# The windows under a real window manager (openbox) on a display of the test's own, whose
# work area leaves a margin on every side, over ten starts: the main window, its title bar
# included, covers exactly the work area; the download indicator sits 100 from the title
# bar's right end from the start; the assistant window's frame is centred on the main
# window every time. Then, in the last start: the settings window is centred too; the child
# windows offer the window manager neither maximising nor resizing, and ask it, through the
# Motif hints, to offer only moving and closing; minimising a child window takes the main
# window with it, so a child window never goes away on its own; a resize of the height
# alone, and then of both sides, moves the indicator to 140.
source "$(dirname "$0")/e2e_lib.sh" "$1" window_manager
command -v openbox >/dev/null || fail "openbox is not installed (script/bootstrap installs it)"
command -v Xvfb >/dev/null || fail "Xvfb is not installed (script/bootstrap installs it)"

starts=10
# The work area openbox leaves: margins of 24 (top), 40 (bottom), 30 (left), 10 (right).
work_area="30 24 1240 960"

# The display: Xvfb picks a free number and writes it once it accepts connections.
exec {xvfb_out}< <(exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>"$work/xvfb.err")
xvfb_pid=$!
openbox_pid=
stop_display() {
  if [ -n "$velmora_pid" ]; then
    kill "$velmora_pid" 2>/dev/null || true
    wait "$velmora_pid" 2>/dev/null || true
    velmora_pid=
  fi
  [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  cleanup
}
trap stop_display EXIT
read -r -t 30 -u "$xvfb_out" display_number ||
  fail "Xvfb did not start: $(cat "$work/xvfb.err")"
export DISPLAY=":$display_number"
xvfb_state() {
  if kill -0 "$xvfb_pid" 2>/dev/null; then echo "Xvfb running"; else echo "Xvfb gone"; fi
  cat "$work/xvfb.err"
}
# The window manager starts only once the display answers a client.
display_answers() { xprop -root >/dev/null 2>&1; }
wait_until 30 display_answers || fail "the display $DISPLAY never answered: $(xvfb_state)"

# The window manager, with the margins and otherwise its built-in settings.
cat >"$work/openbox.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>24</top><bottom>40</bottom><left>30</left><right>10</right></margins>
</openbox_config>
EOF
XDG_CACHE_HOME="$work/cache" openbox --sm-disable --config-file "$work/openbox.xml" \
  >"$work/openbox.out" 2>&1 &
openbox_pid=$!
root_work_area() {
  xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= //p' | cut -d, -f1-4 | tr -d ','
}
wm_ready() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep_q 'window id' &&
    [ "$(root_work_area)" = "$work_area" ]
}
# A window manager that has ended will not take the display: the wait ends with it.
wm_ready_or_gone() { wm_ready || ! kill -0 "$openbox_pid" 2>/dev/null; }
{ wait_until 30 wm_ready_or_gone && wm_ready; } ||
  fail "openbox did not take the display (work area: $(root_work_area)): $(cat "$work/openbox.out"); $(xvfb_state)"

frame() { visible_frame "$1"; }
window_named() {
  { xdotool search --all --onlyvisible --pid "$velmora_pid" --name "$1" 2>/dev/null || true; } |
    head -n1
}
fills_work_area() { [ "$(frame "$main")" = "$work_area" ]; }
# centred WINDOW: its frame's middle is the main window's, to the half pixel.
centred() {
  local mx my mw mh cx cy cw ch
  read -r mx my mw mh <<<"$(frame "$main")"
  read -r cx cy cw ch <<<"$(frame "$1")" || return 1
  local dx=$(((2 * cx + cw) - (2 * mx + mw))) dy=$(((2 * cy + ch) - (2 * my + mh)))
  [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ]
}
# Title-bar layouts the program reported: "titlebar: width W height H setting X ... indicator X".
layouts() { grep '^titlebar: ' "$work/velmora.out" || true; }
field() { awk -v k="$1" '{ for (i = 2; i < NF; i++) if ($i == k) print $(i + 1) }'; }
has_layout() { [ -n "$(layouts)" ]; }
# indicator_at OFFSET: the last layout has the indicator OFFSET from the title bar's right end.
indicator_at() {
  local last
  last=$(layouts | tail -n1)
  [ -n "$last" ] && [ "$(field indicator <<<"$last")" = "$(($(field width <<<"$last") - $1))" ]
}
assistant_loaded() { grep -q '^assistant window: page loaded' "$work/velmora.out"; }
assistant_shown() { [ -n "$(window_named 安全助手)" ]; }

start_bank
for start in $(seq "$starts"); do
  start_velmora "${base}#/login"
  main=$(main_window)
  wait_until 20 fills_work_area ||
    fail "start $start: main window at $(frame "$main"), not on the work area $work_area"
  wait_until 30 assistant_loaded || fail "start $start: the assistant window's page did not load"
  wait_until 10 assistant_shown || fail "start $start: the assistant window is not shown"
  assistant=$(window_named 安全助手)
  wait_until 10 centred "$assistant" ||
    fail "start $start: assistant window at $(frame "$assistant"), main window at $(frame "$main")"
  wait_until 10 has_layout || fail "start $start: the program reported no title-bar layout"
  # The title bar spans the work area, and the window's own pixels reach its corners.
  [ "$(layouts | tail -n1 | field width)" = "$(cut -d' ' -f3 <<<"$work_area")" ] ||
    fail "start $start: the title bar does not span the work area $work_area: $(layouts | tail -n1)"
  if [ "$start" -eq 1 ]; then
    edges() { edges_on_screen $work_area; }
    wait_until 30 edges || fail "the main window does not reach the work area's edges: $edges_fault"
  fi
  # Every layout since the start: the indicator at 100, as it was never resized.
  while read -r line; do
    [ "$(field indicator <<<"$line")" = "$(($(field width <<<"$line") - 100))" ] ||
      fail "start $start: the indicator is not at 100 from the right end: $line"
  done < <(layouts)
  [ "$start" -eq "$starts" ] && break
  press_ctrl_q "$main"
  wait_exit
  [ "$exit_status" -eq 0 ] || fail "start $start: exit status $exit_status"
done

# Child windows: what the window manager offers, and what the program asks it to.
check_offers() {
  local actions motif
  actions=$(xprop -id "$2" _NET_WM_ALLOWED_ACTIONS)
  for action in MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE; do
    ! grep -q "_NET_WM_ACTION_$action" <<<"$actions" || fail "the $1 window offers $action: $actions"
  done
  for action in MOVE CLOSE; do
    grep -q "_NET_WM_ACTION_$action" <<<"$actions" || fail "the $1 window offers no $action: $actions"
  done
  # Flags (functions and decorations given), functions move and close, decorations border,
  # title and menu: no minimise or maximise button.
  motif=$(xprop -id "$2" _MOTIF_WM_HINTS | sed -n 's/.*= //p')
  [ "$motif" = "0x3, 0x24, 0x1a, 0x0, 0x0" ] || fail "the $1 window's Motif hints are \"$motif\""
}
check_offers assistant "$assistant"

# The settings button (20 from the title bar's right end) opens the settings window,
# centred like the assistant window.
width=$(layouts | tail -n1 | field width)
height=$(layouts | tail -n1 | field height)
read -r _ _ main_width main_height <<<"$(frame "$main")"
read -r shadow_left _ shadow_top _ <<<"$(frame_extents "$main" _GTK_FRAME_EXTENTS)"
settings_shown() { [ -n "$(window_named 设置)" ]; }
click_settings() {
  xdotool mousemove --window "$main" $((shadow_left + width - 10)) $((shadow_top + height / 2)) \
    click 1 2>/dev/null || true
  wait_until 2 settings_shown
}
wait_until 20 click_settings || fail "the settings button did not open the settings window"
settings=$(window_named 设置)
wait_until 10 centred "$settings" ||
  fail "settings window at $(frame "$settings"), main window at $(frame "$main")"
check_offers settings "$settings"

# Minimising a child window minimises the main window with it.
iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep_q 'window state: Iconic'; }
xdotool windowminimize "$settings"
both_iconic() { iconic "$settings" && iconic "$main"; }
wait_until 10 both_iconic || fail "the settings window was minimised without the main window"
xdotool windowactivate "$main" 2>/dev/null || true
main_back() { ! iconic "$main" && fills_work_area; }
wait_until 10 main_back || fail "the main window did not come back"

# Resizes: the height alone, then both sides; each moves the indicator to 140, and the
# buttons follow the title bar's right end.
for size in "$main_width 700" "1000 760"; do
  read -r w h <<<"$size"
  xdotool windowsize "$main" "$w" "$h"
  resized() { [ "$(frame "$main" | cut -d' ' -f3-)" = "$w $h" ] && indicator_at 140; }
  wait_until 10 resized ||
    fail "after a resize to $w x $h: main window $(frame "$main"), $(layouts | tail -n1)"
  last=$(layouts | tail -n1)
  [ "$(field setting <<<"$last")" = "$(($(field width <<<"$last") - 20))" ] ||
    fail "the settings button did not follow the right end: $last"
done

press_ctrl_q "$main"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
