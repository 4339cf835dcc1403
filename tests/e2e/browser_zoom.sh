#!/usr/bin/env bash
# The page zoom: each stored "scaleindex" gives its zoom when the next page starts loading,
# the "/video2/" pages stay at 100 %, Control+0 and Control+Shift+0 go back to 100 %. The zoom is read back
# from the page itself: its width in CSS pixels is the view's width divided by the zoom
# factor. The program's address, loading and console traces are checked on the way.
source "$(dirname "$0")/e2e_lib.sh" "$1" browser_zoom
source "$(dirname "$0")/browser_lib.sh"
need_display
start_bank
# A zoom the "/video2/" page must ignore.
set_scaleindex 150
start_velmora "${base}video2/zoom-probe?n=0"


# zoom_is WHAT BASE_WIDTH WIDTH LEVEL: the page is shown at 1.2^LEVEL (within 1.5 %); else
# says what it is shown at.
zoom_is() {
  awk -v what="$1" -v w0="$2" -v w="$3" -v level="$4" 'BEGIN {
    if (w <= 0) { print "no width for " what; exit 1 }
    got = w0 / w; want = exp(level * log(1.2));
    if (got / want > 1.015 || want / got > 1.015) {
      printf "%s: zoom factor %.3f, expected %.3f (level %s)\n", what, got, want, level; exit 1 }
  }'
}

probe() {  # probe K: waits for page K's width
  local deadline=$((SECONDS + 60)) w=
  while [ $SECONDS -lt $deadline ]; do
    w=$(grep -ao "console\[[^]]*zoom-probe?n=$1\]: zoom-probe $1 [0-9]*" "$work/velmora.out" |
      head -n1 | awk '{print $NF}') || true
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.2
  done
  fail "page $1 reported no width"
}

w0=$(probe 0)

# page_zoom_is WHAT K LEVEL: page K comes to be shown at 1.2^LEVEL. The zoom is set once
# the page's load has committed, so on a busy machine the page's first script can still
# see the zoom before; its resize lines then show the zoom it gets. The latest width page K
# reported counts.
page_zoom_is() {
  local deadline=$((SECONDS + 60)) w=
  probe "$2" >/dev/null
  while :; do
    w=$(grep -ao "zoom-probe?n=$2\]: zoom-\(probe $2\|resize\) [0-9]*" "$work/velmora.out" |
      tail -n1 | awk '{print $NF}') || true
    zoom_is "$1" "$w0" "$w" "$3" >/dev/null && return 0
    [ $SECONDS -lt $deadline ] || break
    sleep 0.2
  done
  zoom_is "$1" "$w0" "$w" "$3" || fail "wrong zoom"
}

# stored index -> zoom level of the next page; "missing" deletes the row.
step=0
while read -r stored level; do
  set_scaleindex "$stored"
  curl -fsS --max-time 10 "${base}__report?event=go%20$step" >/dev/null
  step=$((step + 1))
  page_zoom_is "scaleindex $stored" "$step" "$level"
done <<'TABLE'
50 -2.0
75 -1.0
100 0.0
110 0.4
150 2.0
200 4.0
missing -4.0
TABLE

# press_until_zoom K KEYS LEVEL: sends KEYS to the main window until page K reports, by a
# resize after the first press, that it is shown at 1.2^LEVEL (a reset is the same however
# often it comes). A resize the page's own load zoom caused can come late, so any width
# before the keys' own does not count.
press_until_zoom() {
  local deadline=$((SECONDS + 30)) w= before
  resizes() { grep -ao "zoom-probe?n=$1\]: zoom-resize [0-9]*" "$work/velmora.out" || true; }
  before=$(resizes "$1" | wc -l)
  zoomed() {
    w=$(resizes "$1" | tail -n +$((before + 1)) | tail -n1 | awk '{print $NF}')
    [ -n "$w" ] && zoom_is "$2" "$w0" "$w" "$3" >/dev/null
  }
  until zoomed "$1" "$2" "$3"; do
    if [ $SECONDS -ge $deadline ]; then
      zoom_is "$2" "$w0" "$w" "$3" || true
      fail "$2 did not bring page $1 to zoom level $3"
    fi
    send_keys "$(main_window)" "$2"
    wait_until 2 zoomed "$1" "$2" "$3" || true
  done
}

# Control+0 (the left Control key) brings the page back to 100 %; so does Control+Shift+0,
# since the key is the zero key whatever else is held. (Each key goes to a zoomed page.)
last=$step
press_until_zoom "$last" ctrl+shift+0 0.0
set_scaleindex 150
curl -fsS --max-time 10 "${base}__report?event=go%20$last" >/dev/null
step=$((last + 1))
page_zoom_is "scaleindex 150 again" "$step" 2.0
press_until_zoom "$step" ctrl+0 0.0

# The traces on the way: each address of the main frame, the loading states, and console
# lines with the page's address as their source.
expect_traces <<TRACES
OnAddressChange ${base}video2/zoom-probe?n=0
OnAddressChange ${base}zoom-probe?n=1
OnAddressChange ${base}zoom-probe?n=7
OnLoadingStateChange isLoading[1] canGoBack[0] canGoForward[0]
OnLoadingStateChange isLoading[0] canGoBack[0] canGoForward[0]
OnLoadingStateChange isLoading[1] canGoBack[1] canGoForward[0]
OnLoadingStateChange isLoading[0] canGoBack[1] canGoForward[0]
console[${base}video2/zoom-probe?n=0]: zoom-probe 0 $w0
TRACES

press_ctrl_q "$(main_window)"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
echo "PASS"
