#!/usr/bin/env bash
# The context menu holds only "开发者工具", which opens WebKit's inspector in a window of
# its own; a dragged link is refused by the browser while a copy-only drag goes through,
# and so are drags from another program (a small GTK drag source) that offer the link
# action, alone or with copy or move.
source "$(dirname "$0")/e2e_lib.sh" "$1" browser_menu_drag
source "$(dirname "$0")/browser_lib.sh"
need_display
start_bank
set_scaleindex 100
start_velmora "${base}menu-and-drag"
wait_event menu-and-drag-loaded
win=$(main_window)
# The assistant window stands over the middle of the main window from the start; it is
# taken off the screen so that the pointer reaches the page.
for w in $(xdotool search --all --onlyvisible --pid "$velmora_pid" --name '^安全助手$' 2>/dev/null); do
  xdotool windowunmap --sync "$w" 2>/dev/null || true
done
xdotool windowraise "$win" 2>/dev/null || true
sleep 0.5
# Page places, in window pixels (the title bar is less than 100 pixels high): the link
# spans 40..360 x 160..360 of the page, the copy-only block 40..360 x 420..620, the drop
# zone 480..880 x 160..620.
eval "$(xdotool getwindowgeometry --shell "$win")"
drag() {  # drag X1 Y1 X2 Y2, in window pixels
  xdotool mousemove --window "$win" "$1" "$2" mousedown 1
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$win" $(($1 + ($3 - $1) * i / 8)) $(($2 + ($4 - $2) * i / 8))
    sleep 0.1
  done
  sleep 0.3
  xdotool mouseup 1
  sleep 0.5
}
# Drags from another program: any that offers the link action is refused before the page
# hears of it (neither dragenter nor drop); a copy-only one reaches the page.
win_x=$X win_y=$Y
from_x=$((win_x + 1000)) from_y=$((win_y + 760))
other_drag() {  # other_drag ACTIONS: a drag from the other program onto the drop zone
  local out="$work/source-$1.out" deadline source_pid
  GDK_CORE_DEVICE_EVENTS=1 "$build/tests/e2e/velmora_drag_source" $((from_x - 60)) \
    $((from_y - 40)) "$1" "external-$1" >"$out" 2>>"$work/velmora.err" &
  source_pid=$!
  deadline=$((SECONDS + 20))
  until grep -qx ready "$out"; do
    [ $SECONDS -lt $deadline ] || fail "the drag source did not show its window"
    sleep 0.1
  done
  xdotool mousemove "$from_x" "$from_y" mousedown 1
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((from_x + (win_x + 680 - from_x) * i / 8)) \
      $((from_y + (win_y + 400 - from_y) * i / 8))
    sleep 0.1
  done
  xdotool mouseup 1
  deadline=$((SECONDS + 20))
  until grep -qx drag-end "$out"; do
    [ $SECONDS -lt $deadline ] || fail "the drag from the other program ($1) did not end"
    sleep 0.1
  done
  kill "$source_pid" 2>/dev/null || true
  wait "$source_pid" 2>/dev/null || true
}
for actions in link copy+link move+link; do
  other_drag "$actions"
  ! events | grep -qx "drop external-$actions" || fail "a drag offering $actions was dropped on the page"
  ! events | grep -qx dragenter || fail "a drag offering $actions entered the page"
done
other_drag copy
wait_event "drop external-copy" 10
events | grep -qx dragenter || fail "the copy-only drag never entered the page"

drag 200 330 680 420
wait_event "dragstart link" 10
drag 200 590 680 500
wait_event "drop block" 10
! events | grep -qx "drop link" || fail "a dragged link was dropped on the page"

# The menu opens at the pointer; its single item lies just below and right of it.
xdotool mousemove --window "$win" 700 300 click 3
sleep 1
[ -n "${VELMORA_E2E_SHOTS:-}" ] && import -window root "$VELMORA_E2E_SHOTS/context-menu.png"
xdotool mousemove_relative 30 12 click 1
# WebKit's inspector, in a window of its own; the page keeps its whole window.
inspector=$(wait_window "Web Inspector - ${base}menu-and-drag" 30)
[ -n "${VELMORA_E2E_SHOTS:-}" ] && screenshot "$inspector" "$VELMORA_E2E_SHOTS/inspector.png"
sleep 0.5
! events | grep -qx page-shortened || fail "the developer tools took a part of the page's window"
press_ctrl_q "$win"
wait_exit
echo "PASS"
