#!/usr/bin/env bash
# Velmora shows the demo bank's login page, whose script reaches the bank; Ctrl+Q then
# quits with status 0.
source "$(dirname "$0")/e2e_lib.sh" "$1" login_page
need_display
start_bank
start_velmora "${base}#/login"
wait_event login-page-ran
wait_event login-page-loaded
win=$(main_window)

# The window on screen above window $1 that covers the screen point ($2,$3), if any.
# Without a window manager a picture of a window shows whatever lies over it. xwininfo lists
# the root's children from the top of the stack down.
covering_window() {
  local own above=
  own=$(printf '0x%x' "$1")
  xwininfo -root -children 2>/dev/null |
    awk -v own="$own" '$1 ~ /^0x/ { if ($1 == own) exit; print $1 }' |
    while read -r id; do
      info=$(xwininfo -id "$id" 2>/dev/null) || continue
      grep -q 'Map State: IsViewable' <<<"$info" || continue
      read -r x y w h < <(awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}' <<<"$info")
      if [ "$2" -ge "$x" ] && [ "$2" -lt $((x + w)) ] && [ "$3" -ge "$y" ] && [ "$3" -lt $((y + h)) ]; then
        echo "$id"
        break
      fi
    done
}

# The page is drawn: the login page's blue background fills the window below its bars.
# The first paint may follow the load a little later, much later on a busy machine.
# Without a window manager a picture of a window shows whatever lies over it (the
# program's assistant window, say), so the window is raised before each picture, and a
# picture taken while another window covers the point looked at tells nothing about this
# one.
covered=
r= g= b=
page_drawn() {
  local wx wy px
  xdotool windowraise "$win" 2>/dev/null || true
  screenshot "$win" "$work/shot.png"
  read -r wx wy < <(xdotool getwindowgeometry "$win" 2>/dev/null |
    awk '/Position:/ {split($2, p, ","); print p[1], p[2]}') || true
  covered=$(covering_window "$win" $((${wx:-0} + 20)) $((${wy:-0} + 300)))
  [ -z "$covered" ] || return 1
  px=$(convert "$work/shot.png" -crop 1x1+20+300 -depth 8 \
    -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)
  read -r r g b <<<"$px"
  [ "$b" -gt $((r + 60)) ]
}
drawn=
wait_until 30 page_drawn && drawn=1
cp "$work/shot.png" "$build/e2e-login-page.png"
[ -n "$drawn" ] || [ -z "$covered" ] || fail "window $covered lies over (20,300) in every picture"
[ -n "$drawn" ] || fail "no page drawn at (20,300) within 30 s: rgb ${r:-?} ${g:-?} ${b:-?}"

press_ctrl_q "$win"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
