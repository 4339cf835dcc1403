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

# The page is drawn: the login page's blue background fills the window below its bars.
# The first paint may follow the load a little later, much later on a busy machine.
drawn=
# Without a window manager, windows of tests running side by side may lie over this one and
# show in its picture, so it is raised before each picture.
for _ in $(seq 100); do
  xdotool windowraise "$win" 2>/dev/null || true
  screenshot "$win" "$work/shot.png"
  px=$(convert "$work/shot.png" -crop 1x1+20+300 -depth 8 \
    -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)
  read -r r g b <<<"$px"
  if [ "$b" -gt $((r + 60)) ]; then
    drawn=1
    break
  fi
  sleep 0.2
done
cp "$work/shot.png" "$build/e2e-login-page.png"
[ -n "$drawn" ] || fail "no page drawn at (20,300): rgb $r $g $b"

press_ctrl_q "$win"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
