#!/usr/bin/env bash
# The browser profile is private: after Velmora has shown the bank's page (and stored its
# cookie, the HSTS store and cached responses), the profile folder is 0700 and every file
# the program wrote there is readable by the user alone, even when the folder was
# world-readable before and the caller's umask is the usual 022.
source "$(dirname "$0")/../e2e/e2e_lib.sh" "$1" profile
need_display
start_bank

prepare_resources
chmod 755 "$work/Resources"
umask 022
touch "$work/started"
start_velmora "$base"
wait_event login-page-loaded
# WebKit writes its stores a moment after the load: the network cache's records, then, at
# the latest when the program ends, the cookie store.
cached() { [ -n "$(find "$work/Resources" -path '*WebKitCache*/Records/*' -type f -newer "$work/started" -print -quit)" ]; }
wait_until 30 cached || fail "no cached response was written within 30 s"
press_ctrl_q "$(main_window)"
wait_exit

mode=$(stat -c %a "$work/Resources")
[ "$mode" = 700 ] || fail "the profile folder is $mode"
written=$(find "$work/Resources" -newer "$work/started" \( -type f -o -type d \) ! -path "$work/Resources")
[ -n "$written" ] || fail "the program wrote nothing"
open=$(find "$work/Resources" -newer "$work/started" \( -type f -o -type d \) -perm /077 ! -path "$work/Resources")
[ -z "$open" ] || fail "readable by others: $(echo "$open" | sed "s|$work/Resources/||" | tr '\n' ' ')"
echo "written: $(echo "$written" | sed "s|$work/Resources/||" | tr '\n' ' ')"
echo "PASS"
