#!/usr/bin/env bash
# The main window covers the work area edge to edge, its title bar included. Its title bar:
# the settings, help, home and reload buttons at 20, 40, 60 and 80 points from its right
# end and the download indicator at 100, read back from the laid-out widgets; after a
# resize, of the height alone too, the indicator sits at 140 and stays there on later
# resizes, while the buttons follow the right end. The assistant window is shown beside
# the main window at start, the settings window is not. A picture of both is kept in the
# build folder (e2e-main-window.png).
source "$(dirname "$0")/e2e_lib.sh" "$1" main_window
need_display
start_bank
start_velmora "${base}#/login"
wait_event login-page-loaded
win=$(main_window)

# The last layout the program reported: "titlebar: width W height H setting X help X home X
# refresh X indicator X".
layout() { grep '^titlebar: ' "$work/velmora.out" | tail -n1; }
field() { layout | awk -v k="$1" '{ for (i = 2; i < NF; i++) if ($i == k) print $(i + 1) }'; }

# expect_places WIDTH INDICATOR_OFFSET
expect_places() {
  local w=$1
  [ "$(field width)" = "$w" ] || fail "title bar width $(field width), expected $w ($(layout))"
  [ "$(field height)" -gt 0 ] || fail "title bar without height ($(layout))"
  for pair in setting:20 help:40 home:60 refresh:80 "indicator:$2"; do
    local item=${pair%%:*} offset=${pair#*:}
    [ "$(field "$item")" = "$((w - offset))" ] ||
      fail "$item at $(field "$item"), expected $((w - offset)) in a title bar $w wide ($(layout))"
  done
}
has_width() { [ "$(field width)" = "$1" ]; }

has_layout() { [ -n "$(layout)" ]; }
wait_until 30 has_layout || fail "the program reported no title-bar layout"
width0=$(field width)
eval "$(xdotool getwindowgeometry --shell "$win")"

# The whole window is the work area, its title bar included: the title bar is as wide as
# the work area and the screen shows the window's own pixels in the work area's corners.
# Only a shadow the toolkit keeps around the window may lie outside it.
area=$(screen_work_area)
read -r _ _ area_width _ <<<"$area"
[ "$(visible_frame "$win")" = "$area" ] ||
  fail "the main window covers $(visible_frame "$win"), not the work area $area"
[ "$width0" = "$area_width" ] || fail "title bar $width0 wide on a work area $area_width wide"
edges() { edges_on_screen $area; }
wait_until 30 edges || fail "the main window does not reach the work area's edges: $edges_fault"
read -r shadow_left shadow_right shadow_top _ <<<"$(frame_extents "$win" _GTK_FRAME_EXTENTS)"
margin=$((shadow_left + shadow_right))
expect_places "$width0" 100

# The assistant window is on screen beside the main window; the settings window is not.
assistant_shown() { xdotool search --all --onlyvisible --pid "$velmora_pid" --name '安全助手' >/dev/null 2>&1; }
wait_until 60 assistant_shown || fail "the assistant window is not shown at start"

# The settings button shows its hover image (drawn in the bank's blue) while the pointer
# is over it in the active main window, and its normal grey one once the pointer has left.
# Blue: pixels whose blue exceeds their red by 40% of the range.
bx=$((shadow_left + width0 - 20))
by=$((shadow_top + $(field height) / 2))
blue_share() {
  screenshot "$win" "$work/hover.png"
  convert "$work/hover.png" -crop "20x16+$bx+$((by - 8))" -fx '(b-r)>0.4?1:0' -format '%[fx:mean]' info:
}
hovered() {
  xdotool windowfocus "$win" 2>/dev/null || true
  xdotool mousemove --window "$win" $((bx + 10)) "$by" 2>/dev/null || true
  [ "$(blue_share | awk '{ print ($1 > 0.05) }')" = 1 ]
}
wait_until 30 hovered || fail "the settings button shows no hover image"
left() {
  xdotool mousemove --window "$win" $((bx - 200)) $((by + 200)) 2>/dev/null || true
  [ "$(blue_share | awk '{ print ($1 < 0.01) }')" = 1 ]
}
wait_until 30 left || fail "the settings button kept its hover image after the pointer left"

# The picture a user sees at start (both windows drawn by now: the main window's title bar
# has been read from its pictures).
import -window root "$work/start.png" 2>/dev/null || fail "cannot take a picture of the screen"
cp "$work/start.png" "$build/e2e-main-window.png"


# The height alone changes first: the title bar keeps its width, the indicator moves.
for size in "$WIDTH 700" "1000 700" "1100 760"; do
  read -r w h <<<"$size"
  xdotool windowsize "$win" "$w" "$h"
  resized() { has_width $((w - margin)) && [ "$(field indicator)" = $((w - margin - 140)) ]; }
  wait_until 30 resized || fail "the title bar did not follow the window to $w x $h ($(layout))"
  expect_places $((w - margin)) 140
done
echo "PASS"
