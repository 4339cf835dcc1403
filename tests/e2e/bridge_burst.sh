#!/usr/bin/env bash
# A burst of bridge calls just under the size limit (96 calls of just under 4 MiB, 384 MiB
# in all) from the bank's own page while the main program is busy: what the page's
# unhandled calls may hold is bounded, so the main program's peak memory grows by far less
# than the burst once it takes up its messages, the calls beyond the bound are refused
# with a few log lines, and the page's "getdb" is answered afterwards. The main program is
# held (SIGSTOP) while the page sends, as a main thread busy elsewhere would be, so that
# the calls would pile up unless they are bounded.
source "$(dirname "$0")/e2e_lib.sh" "$1" bridge_burst
need_display
start_bank
prepare_resources
sqlite3 -cmd '.timeout 10000' "$work/Resources/Rovel.db" "UPDATE flag1 SET type = '137' WHERE name = 'scaleindex'"
start_velmora "${base}bridge-burst"
wait_event burst-ready
# The main program has taken in the page's load and started its assistant, so the page
# needs nothing more from it while it is held.
settled() {
  grep -q '^OnLoadingStateChange isLoading\[0\]' "$work/velmora.out" &&
    grep -q '^assistant window: page loaded' "$work/velmora.out"
}
wait_until 30 settled || fail "the main program did not finish loading the page"

# Resident memory of the main program in kB (a /proc/PID/status field).
memory() { awk -v field="$1:" '$1 == field { print $2 }' "/proc/$velmora_pid/status"; }
before=$(memory VmRSS)
# The peak so far is forgotten (Linux: 5 in clear_refs), so VmHWM is the burst's peak.
echo 5 >"/proc/$velmora_pid/clear_refs" || fail "cannot reset the peak memory of $velmora_pid"
# A held program would not end on the test's way out: it is let go first, whatever happens.
trap '[ -n "$velmora_pid" ] && kill -CONT "$velmora_pid" 2>/dev/null; cleanup' EXIT
kill -STOP "$velmora_pid"
curl -fsS "${base}__report?event=go" >/dev/null
# The page reports each 16 calls: a busy machine may take long over the whole burst, but
# never a minute over a step of it.
for sent in 16 32 48 64 80 96; do
  wait_event "burst-progress $sent"
done
wait_event burst-sent
kill -CONT "$velmora_pid"
wait_event "burst-getdb 137" 30
peak=$(memory VmHWM)
growth_mb=$(((peak - before) / 1024))
echo "main program: ${before} kB before the burst, peak ${peak} kB (+${growth_mb} MB)"
# Unbounded, the main program grows by about the whole burst (some 400 MB); bounded, by
# some tens of MB.
[ "$growth_mb" -le 160 ] || fail "the main program grew by $growth_mb MB during a 384 MiB burst"

grep -q 'Process message "callc" of [0-9]* bytes from page [0-9]* dropped' \
  "$work/velmora.out" "$work/velmora.err" || fail "no log line for the refused calls"
lines=$(cat "$work/velmora.out" "$work/velmora.err" | grep -c "Process messages\? " || true)
[ "$lines" -le 20 ] || fail "$lines log lines for the refused calls"

press_ctrl_q "$(main_window)"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
