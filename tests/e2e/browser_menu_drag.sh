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
# Page places, in window pixels (the title bar is less than 100 pixels high): the link
# spans 40..360 x 160..360 of the page, the copy-only block 40..360 x 420..620, the drop
# zone 480..880 x 160..620.
eval "$(xdotool getwindowgeometry --shell "$win")"
# drag_until BEGUN DONE X1 Y1 X2 Y2: the left button pressed at (X1, Y1), then the pointer
# moved towards (X2, Y2) in steps, each once the pointer has got there; after the first
# step, once the page has reported BEGUN (its drag has started), the rest of the way, and
# the button let go. Repeated until the page reports DONE (a page or toolkit that is slow
# under load may miss a drag).
count() { events | grep -cx -- "$1" || true; }
drag_until() {
  local begun=$1 done=$2 before deadline=$((SECONDS + 60)) i
  shift 2
  begun_seen() { [ "$(count "$begun")" -gt "$before" ]; }
  done_seen() { [ "$(count "$done")" -gt 0 ]; }
  while :; do
    before=$(count "$begun")
    xdotool mousemove --window "$win" "$1" "$2" mousedown 1
    for i in 1 2 3 4 5 6 7 8; do
      xdotool mousemove --sync --window "$win" $(($1 + ($3 - $1) * i / 8)) $(($2 + ($4 - $2) * i / 8))
      [ "$i" -eq 1 ] && { wait_until 10 begun_seen || true; }
    done
    xdotool mouseup 1
    wait_until 5 done_seen && return 0
    [ $SECONDS -lt $deadline ] ||
      fail "the page did not report \"$done\" within 60 s (events: $(events | tr '\n' ' '))"
  done
}
drag_until "dragstart link" "dragstart link" 200 330 680 420
drag_until "dragstart block" "drop block" 200 590 680 500
! events | grep_q -x "drop link" || fail "a dragged link was dropped on the page"

# Drags from another program: any that offers the link action is refused before the page
# hears of it (neither dragenter nor drop); a copy-only one reaches the page.
win_x=$X win_y=$Y
from_x=$((win_x + 1000)) from_y=$((win_y + 760))
# (The page's own drags above entered the zone already: only new entries count.)
entries() { events | grep -cx dragenter || true; }
# other_drag ACTIONS [ENTERS]: a drag from the other program onto the drop zone. An X drag
# source tells the target where the drag is only when the pointer moves, and only once the
# target has answered the place it was told last: moves in between are lost, and a pointer
# that stops in the zone before that answer has come is never heard of there. So the
# pointer moves within the zone, a little every two seconds, for as long as the drag has
# to go on; with ENTERS, until the page has seen the drag enter the zone, and then twice
# more, so that the drop does not come before the page's dragover answer has reached
# WebKit (which would take it as not accepted and open the dragged address).
other_drag() {
  local out="$work/source-$1.out" source_pid i before_enter deadline
  before_enter=$(entries)
  GDK_CORE_DEVICE_EVENTS=1 "$build/tests/e2e/velmora_drag_source" $((from_x - 60)) \
    $((from_y - 40)) "$1" "external-$1" >"$out" 2>>"$work/velmora.err" &
  source_pid=$!
  source_ready() { grep -qx ready "$out"; }
  wait_until 20 source_ready || fail "the drag source did not show its window"
  xdotool mousemove --sync "$from_x" "$from_y" mousedown 1
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --sync $((from_x + (win_x + 680 - from_x) * i / 8)) \
      $((from_y + (win_y + 400 - from_y) * i / 8))
  done
  in_zone() {  # in_zone N: the pointer to one of two places in the zone, by N
    xdotool mousemove --sync $((win_x + 680 + 10 * ($1 % 2))) $((win_y + 400 + 10 * ($1 % 2)))
  }
  if [ -n "${2:-}" ]; then
    entered_zone() { [ "$(entries)" -gt "$before_enter" ]; }
    deadline=$((SECONDS + 30)) i=0
    until entered_zone; do
      [ $SECONDS -lt $deadline ] || fail "the drag from the other program ($1) never entered the zone within 30 s (the source said: $(tr '\n' ' ' <"$out"))"
      i=$((i + 1))
      in_zone "$i"
      wait_until 2 entered_zone && break
    done
    in_zone $((i + 1))
    in_zone $((i + 2))
  else
    for i in 1 2 3; do
      in_zone "$i"
    done
  fi
  xdotool mouseup 1
  source_done() { grep -qx drag-end "$out"; }
  wait_until 20 source_done || fail "the drag from the other program ($1) did not end"
  kill "$source_pid" 2>/dev/null || true
  wait "$source_pid" 2>/dev/null || true
}
# The program's answers to the other program, as it saw them.
answers() { grep '^action ' "$work/source-$1.out" | tr '\n' ' ' || true; }
for actions in link copy+link move+link; do
  entered=$(entries)
  other_drag "$actions"
  ! events | grep_q -x "drop external-$actions" || fail "a drag offering $actions was dropped on the page"
  [ "$(entries)" = "$entered" ] || fail "a drag offering $actions entered the page"
  ! grep -qE '^action (copy|move|link)$' "$work/source-$actions.out" ||
    fail "the program took a drag offering $actions (its answers: $(answers "$actions"))"
done
entered=$(entries)
other_drag copy enters
out_copy="$work/source-copy.out"
wait_event "drop external-copy" 30
[ "$(entries)" -gt "$entered" ] || fail "the copy-only drag never entered the page"
[ "$(grep '^action ' "$out_copy" | tail -n1)" = "action copy" ] ||
  fail "the program did not take the copy-only drag (its answers: $(answers copy))"

# The menu opens at the pointer; its single item lies just below and right of it. Its
# window is one more of the program's windows on screen; the item's click opens WebKit's
# inspector, in a window of its own; the page keeps its whole window.
inspector_title="Web Inspector - ${base}menu-and-drag"
inspector_shown() { [ -n "$(window_named "$inspector_title")" ]; }
windows_before=$(visible_windows)
menu_shown() { [ "$(visible_windows)" -gt "$windows_before" ]; }
open_inspector() {
  key_to_window "$win" Escape   # a menu left open before
  xdotool mousemove --window "$win" 700 300 click 3
  wait_until 3 menu_shown || return 1
  [ -n "${VELMORA_E2E_SHOTS:-}" ] && import -window root "$VELMORA_E2E_SHOTS/context-menu.png"
  xdotool mousemove_relative --sync 30 12 click 1
  wait_until 5 inspector_shown
}
wait_until 30 open_inspector || fail "the context menu did not open the inspector within 30 s"
inspector=$(wait_window "$inspector_title" 30)
[ -n "${VELMORA_E2E_SHOTS:-}" ] && screenshot "$inspector" "$VELMORA_E2E_SHOTS/inspector.png"
press_ctrl_q "$win"
wait_exit
# Checked once the program has ended: a page made shorter would have said so by then.
! events | grep_q -x page-shortened || fail "the developer tools took a part of the page's window"
echo "PASS"
