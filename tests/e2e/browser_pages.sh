#!/usr/bin/env bash
# Failed loads and the console: an address that cannot be reached shows the error page (a
# "data:" address) naming it, the error and its code; an address holding markup shows the
# markup as text and runs nothing of it; an empty answer and a redirect loop show their own
# errors; a page that calls the missing showassitant gets the assistant window, and the
# console line is printed.
source "$(dirname "$0")/e2e_lib.sh" "$1" browser_pages
source "$(dirname "$0")/browser_lib.sh"
need_display
start_bank

# error_page: the HTML of the last error page the main frame went to whose address line is
# whole (the program may be writing another one as it is read).
error_page() {
  local line encoded page last=
  while IFS= read -r line; do
    encoded=${line#OnAddressChange data:text/html;base64,}
    page=$(printf '%b' "${encoded//%/\\x}" | base64 -d 2>/dev/null) || continue
    case "$page" in *'</html>') last=$page ;; esac
  done < <(grep -a '^OnAddressChange data:text/html;base64,' "$work/velmora.out" || true)
  [ -n "$last" ] || return 1
  printf '%s' "$last"
}
has_error_page() { error_page >/dev/null; }

run() {  # run URL: Velmora on URL until its error page has been shown
  start_velmora "$1"
  wait_until 60 has_error_page || fail "no error page for $1"
}
stop() {
  press_ctrl_q "$(main_window)"
  wait_exit
  [ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
}

# A loopback port nothing listens on (the engine refuses the low, well-known ones outright).
port=
for p in $(seq 47001 47100); do
  rc=0
  curl -s --max-time 5 -o /dev/null "http://127.0.0.1:$p/" || rc=$?
  [ "$rc" -eq 7 ] && { port=$p; break; }
done
[ -n "$port" ] || fail "no free loopback port"
run "http://127.0.0.1:$port/unreachable"
page=$(error_page)
expected="<html><body bgcolor=\"white\"><h2>Failed to load URL http://127.0.0.1:$port/unreachable with error ERR_CONNECTION_REFUSED (-102).</h2></body></html>"
[ "$page" = "$expected" ] || fail "error page: $page"
screenshot "$(main_window)" "$work/unreachable.png"
stop

run "${base}bad-address"
page=$(error_page)
# (The engine percent-encodes some of the markup itself; what is left must be text.)
case "$page" in
  *"<img"*) fail "markup of the address in the error page: $page" ;;
  *"<h2>Failed to load URL nosuchscheme:&lt;img/src=&quot;${base}__report?event=markup-ran"*" with error ERR_UNKNOWN_URL_SCHEME (-302).</h2>"*) ;;
  *) fail "error page for an address with markup: $page" ;;
esac
screenshot "$(main_window)" "$work/markup.png"
[ -n "${VELMORA_E2E_SHOTS:-}" ] && cp "$work"/*.png "$VELMORA_E2E_SHOTS"/
stop
# Checked once the program has ended: markup that ran would have asked the bank by then.
! events | grep_q -x markup-ran || fail "markup from the address ran"

# An answer that never comes and a redirect loop have codes of their own.
for failing in "empty-answer|ERR_EMPTY_RESPONSE (-324)" "redirect-loop|ERR_TOO_MANY_REDIRECTS (-310)"; do
  path=${failing%%|*}
  run "${base}$path"
  page=$(error_page)
  expected="<html><body bgcolor=\"white\"><h2>Failed to load URL ${base}$path with error ${failing#*|}.</h2></body></html>"
  [ "$page" = "$expected" ] || fail "error page for $path: $page"
  stop
done

# The engine words the missing function as the client expects it.
start_velmora "${base}missing-assistant"
# A console line gets no line feed of its own: it is looked for within the output.
wanted="console[${base}missing-assistant]: Uncaught ReferenceError: showassitant is not defined"
console_seen() { grep -aqF -- "$wanted" "$work/velmora.out"; }
wait_until 60 console_seen || fail "no console line \"$wanted\""
wait_window 安全助手 >/dev/null
stop
echo "PASS"
