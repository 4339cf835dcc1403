#!/usr/bin/env bash
# The window tests' display (own_display): a display and a session bus of the command's
# own, a different one for each command that runs at the same time, the command's exit
# status, and nothing of it left once it has ended.
# usage: own_display_test.sh OWN_DISPLAY
set -euo pipefail
own_display=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Two at once, each reporting its display and bus and what the display says about itself.
for i in 1 2; do
  "$own_display" sh -c 'echo "$DISPLAY $DBUS_SESSION_BUS_ADDRESS $(stat -c %i-%.9Z "/tmp/.X11-unix/X${DISPLAY#:}")"; xwininfo -root >/dev/null && echo drawn' \
    >"$out/$i" 2>"$out/$i.err" &
done
wait
for i in 1 2; do
  grep -qx drawn "$out/$i" || fail "run $i could not use its display: $(cat "$out/$i.err")"
done
read -r display1 bus1 socket1 <"$out/1"
read -r display2 bus2 socket2 <"$out/2"
[ -n "$display1" ] && [ -n "$bus1" ] || fail "no display or bus: $(cat "$out/1")"
[ "$display1" != "$display2" ] || fail "two runs shared the display $display1"
[ "$bus1" != "$bus2" ] || fail "two runs shared the bus $bus1"
# The display is gone with its command: its socket is gone, or belongs to a server that
# another test started since under the freed number. A new socket may get the old one's
# inode number again, so the socket is known by its inode and its change time together.
now=$(stat -c %i-%.9Z "/tmp/.X11-unix/X${display1#:}" 2>/dev/null || true)
[ "$now" != "$socket1" ] || fail "the display $display1 outlived its command"

# The command's exit status is the wrapper's.
status=0
"$own_display" sh -c 'exit 3' 2>/dev/null || status=$?
[ "$status" -eq 3 ] || fail "exit status $status, expected 3"

# A process the command leaves behind is ended with the display.
VELMORA_DISPLAY_LEFTOVER_SECONDS=1 "$own_display" sh -c 'sleep 600 >/dev/null 2>&1 & echo $!' \
  >"$out/left" 2>/dev/null
left=$(cat "$out/left")
# (Ended, it may wait as a zombie for a parent to collect it.)
running() { kill -0 "$1" 2>/dev/null && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]; }
! running "$left" || { kill "$left"; fail "a process the test left behind still runs"; }
echo "PASS"
