# Shared steps of the window tests: a demo bank of the test's own, Velmora started against
# it with its own application id and its own copy of the Resources folder, and the keys and
# clicks a user would give. CTest runs each test on an X display and a session bus of its
# own (tests/support/own_display), so nothing else comes and goes on its screen; every wait
# has a bound of its own and a failure names what did not happen.
#
# usage: source e2e_lib.sh BUILD_DIR TEST_NAME
set -euo pipefail

# The windows' titles are Chinese text, looked up by name: the test and the program it
# starts run under a UTF-8 locale of their own, whatever the caller's locale is. (C.UTF-8
# comes with the C library; it needs no locales package.)
export LC_ALL=C.UTF-8
export NO_AT_BRIDGE=1  # no accessibility bus on a minimal system, and no test uses it
unset LANGUAGE

build=$(cd "$1" && pwd)
name=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-e2e-$name.XXXXXX")
# The program's own configuration (login items, user folders) stays inside the test.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"
bank_pid=
velmora_pid=

# stop_jobs: every background job of the test that still runs (the program, the bank, a
# helper program of the test's own) is ended, and waited for: asked first, then, after
# ten seconds, made to. A test that fails half-way may leave one waiting for what never
# comes (a drag source holding the pointer), and an unbounded wait for it would hold the
# test until CTest's timeout.
stop_jobs() {
  local pid deadline=$((SECONDS + 10))
  for pid in $(jobs -rp); do
    kill "$pid" 2>/dev/null || true
  done
  while [ -n "$(jobs -rp)" ] && [ $SECONDS -lt $deadline ]; do
    sleep 0.1
  done
  for pid in $(jobs -rp); do
    kill -KILL "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}

cleanup() {
  trap '' USR1  # a late failure of a subshell (see fail) must not cut the cleanup short
  stop_jobs
  # GLib warnings and criticals of the program and the bank go into the test's output,
  # where CTest fails the test on them.
  cat "$work"/velmora*.err "$work"/bank.out 2>/dev/null | grep -E '(WARNING|CRITICAL) \*\*' >&2 || true
  rm -rf "$work"
}
trap cleanup EXIT
# A command that fails outside any check ends the test (set -e): say which.
trap 'echo "FAIL: line $LINENO of $(basename "$0"): $BASH_COMMAND" >&2' ERR
# The test's own shell. A failure in a subshell of it ends it through this signal (see fail).
test_shell=$BASHPID
trap 'exit 1' USR1

# fail MESSAGE: the test fails at once, with MESSAGE and the end of the program's output.
# Called in a subshell (a command substitution, a pipeline, a background job), exit alone
# would end only that subshell and the test would go on: the test's own shell is told to
# end as well.
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/velmora.out "$work"/velmora.err; do
    [ -s "$f" ] && { echo "--- $(basename "$f")" >&2; tail -n 40 "$f" >&2; }
  done
  [ "$BASHPID" = "$test_shell" ] || kill -USR1 "$test_shell" 2>/dev/null || true
  exit 1
}

# need_display: the test goes on on a display of its own. Started without one (CTest's
# line for it lacks VELMORA_OWN_DISPLAY, or a person runs it by hand), it starts again
# through tests/support/own_display, with its one argument, the build folder.
need_display() {
  if [ -z "${VELMORA_OWN_DISPLAY:-}" ]; then
    rm -rf "$work"
    trap - EXIT ERR
    exec "$source_dir/tests/support/own_display" bash "$0" "$build"
  fi
}

# The bank's configuration lists the installed client as the current release (written
# here from the executable under test, so a rebuild never leaves a stale digest), unless the
# test chooses another data folder (VELMORA_DEMOBANK_DATA; "$source_dir/tools/demobank/data"
# lists a newer release).
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
start_bank() {
  bank_data=${VELMORA_DEMOBANK_DATA:-}
  if [ -z "$bank_data" ]; then
    bank_data="$work/bankdata"
    mkdir -p "$bank_data"
    local digest
    digest=$(md5sum <"$build/bundle/bin/Velmora" | cut -c1-32)
    sed -E "s/(<detect [^>]*md5=\")[0-9a-f]{32}\"/\1$digest\"/" \
      "$source_dir/tools/demobank/data/config.xml" >"$bank_data/config.xml"
  fi
  VELMORA_DEMOBANK_DATA="$bank_data" \
    "$build/tools/velmora_demobank" --url-file "$work/bank.url" \
    --settings "$build/bundle/velmora.conf" >"$work/bank.out" 2>&1 &
  bank_pid=$!
  wait_until 30 test -s "$work/bank.url" || fail "the demo bank gave no address within 30 s"
  base=$(head -n1 "$work/bank.url")
}

events() { curl -fsS --max-time 10 "${base}__events"; }

# grep_q ARGS...: grep -q that reads its input to the end. grep -q leaves at its first
# match, and a command still writing into the pipe then fails (curl with a write error,
# a function or builtin by SIGPIPE); with pipefail the whole pipeline fails, so a line that
# is there would read as missing and a "! ... | grep -q" as absent.
grep_q() { grep "$@" >/dev/null; }

# wait_event EVENT [SECONDS]: the demo bank has seen EVENT (within 60 s unless told).
wait_event() {
  local deadline=$((SECONDS + ${2:-60}))
  while [ $SECONDS -lt $deadline ]; do
    events | grep_q -x -- "$1" && return 0
    sleep 0.2
  done
  fail "the demo bank did not see \"$1\" within ${2:-60} s (events: $(events | tr '\n' ' '))"
}

# The test's own copy of the bundle's Resources folder (settings database, pages, profile).
prepare_resources() {
  [ -d "$work/Resources" ] && return 0
  mkdir -p "$work/Resources"
  cp -r "$build/bundle/Resources/." "$work/Resources/"
}

# start_velmora URL: Velmora on URL, in the background (the build's program, or the one
# velmora_program names). Its output goes to velmora.out and
# velmora.err, new files made here before it starts: a background command opens its
# redirections only once it runs, and a check of velmora.out made before that would read
# an earlier start's output, which the opening then empties. An earlier start's files are
# kept under numbered names (its warnings still count, see cleanup), where its own web
# processes, which may outlive it a little, go on writing.
start_velmora() {
  prepare_resources
  if [ -e "$work/velmora.out" ]; then
    local n=1
    while [ -e "$work/velmora-$n.out" ]; do n=$((n + 1)); done
    mv "$work/velmora.out" "$work/velmora-$n.out"
    mv "$work/velmora.err" "$work/velmora-$n.err"
  fi
  : >"$work/velmora.out"
  : >"$work/velmora.err"
  # Core X events let keys be sent to one window (xdotool key --window) without the focus.
  # The assistant fetches its configuration from the test's own bank.
  [ -n "${base:-}" ] && export VELMORA_SERVER_BASE="${base}Assistant_Manage_Interface_Tarnis/"
  GDK_CORE_DEVICE_EVENTS=1 VELMORA_START_URL="$1" \
    VELMORA_APPLICATION_ID="org.velmora.e2e.${name//[^A-Za-z0-9]/_}.p$$" \
    VELMORA_RESOURCES="$work/Resources" \
    "${velmora_program:-$build/bundle/bin/Velmora}" >>"$work/velmora.out" 2>>"$work/velmora.err" &
  velmora_pid=$!
}

# The X window of the running Velmora's main window, once it is on screen.
main_window() {
  local w deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    w=$(xdotool search --all --onlyvisible --pid "$velmora_pid" --name '^Velmora$' 2>/dev/null |
      head -n1) || true
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.2
  done
  fail "the main window did not appear within 60 s"
}

# Windows of the running Velmora that are on screen. (A search fails when one of them
# disappears during it; callers that look for windows keep asking, see wait_until.)
visible_windows() {
  { xdotool search --all --onlyvisible --pid "$velmora_pid" --classname . 2>/dev/null || true; } |
    wc -l
}

# wait_until SECONDS COMMAND...: true once COMMAND succeeds, false when time runs out.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

# screenshot WINDOW FILE: the window's picture; a window that has just appeared (or been
# shown again) may not be ready to be read at once, for some seconds on a busy machine.
screenshot() {
  local deadline=$((SECONDS + 30))
  until import -window "$1" "$2" 2>"$work/import.err"; do
    [ $SECONDS -lt $deadline ] || fail "cannot take a picture of window $1: $(tail -n1 "$work/import.err")"
    sleep 0.2
  done
}

# window_named TITLE: the program's visible window with exactly this title, or nothing.
window_named() {
  { xdotool search --all --onlyvisible --pid "$velmora_pid" --name "^$1\$" 2>/dev/null || true; } |
    head -n1
}

# raise_named NAME: the program's visible window named NAME, raised, printed. A window
# shown again may be off the screen for a moment: it is looked up until it can be raised.
raise_named() {
  local w deadline=$((SECONDS + 30))
  while [ $SECONDS -lt $deadline ]; do
    w=$(window_named "$1")
    [ -n "$w" ] && xdotool windowraise "$w" 2>/dev/null && { echo "$w"; return 0; }
    sleep 0.2
  done
  fail "the window $1 could not be raised within 30 s"
}

# pixel WINDOW X Y: the colour at (X, Y) of a window's picture, as "r,g,b".
pixel() {
  screenshot "$1" "$work/shot.png"
  convert "$work/shot.png" -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' \
    -crop "1x1+$2+$3" info: 2>/dev/null
}

velmora_ended() { ! kill -0 "$velmora_pid" 2>/dev/null; }

# key_to_window WINDOW KEY...: the keys to WINDOW, once. Keys for the focused window go
# through the server's keyboard, and xdotool leaves them held when the window goes before
# their key-up events (Ctrl+Q ends the program at once): the next window to get the focus
# would then see them again and again. So they are released whatever happened; releasing
# a key that is up changes nothing.
key_to_window() {
  xdotool key --window "$@" 2>/dev/null || true
  xdotool keyup "${@:2}" 2>/dev/null || true
}

# keys_until SECONDS CHECK WINDOW KEY...: sends the keys to WINDOW, again every two seconds,
# until the command CHECK succeeds (a window that is still being set up may drop them);
# false when SECONDS pass first. Keys that must not be given twice are sent once instead,
# with a wait for their effect.
keys_until() {
  local deadline=$((SECONDS + $1)) check=$2
  shift 2
  while :; do
    key_to_window "$@"
    wait_until 2 "$check" && return 0
    [ $SECONDS -lt $deadline ] || return 1
  done
}

# click_until SECONDS CHECK WINDOW X Y: a left click at (X, Y) of WINDOW, again every two
# seconds, until CHECK succeeds; false when SECONDS pass first.
click_until() {
  local deadline=$((SECONDS + $1)) check=$2
  while :; do
    click_at "$3" "$4" "$5"
    wait_until 2 "$check" && return 0
    [ $SECONDS -lt $deadline ] || return 1
  done
}

# click_at WINDOW X Y: one left click at (X, Y) of WINDOW, raised above the program's others.
click_at() {
  xdotool windowraise "$1" 2>/dev/null || true
  xdotool mousemove --window "$1" "$2" "$3" click --window "$1" 1 2>/dev/null || true
}

# press_ctrl_q WINDOW: Control+Q to the window until the program has ended (see wait_exit).
press_ctrl_q() {
  keys_until 30 velmora_ended "$1" ctrl+q || true
}

# wait_exit [SECONDS]: waits for Velmora to end (30 s unless told); sets exit_status.
wait_exit() {
  local deadline=$((SECONDS + ${1:-30}))
  while kill -0 "$velmora_pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "Velmora did not exit within ${1:-30} s"
    sleep 0.1
  done
  exit_status=0
  wait "$velmora_pid" || exit_status=$?
  velmora_pid=
}

# frame_extents WINDOW PROPERTY: "left right top bottom" of a frame-extents property of the
# window, zeros when it has none.
frame_extents() {
  local value
  value=$(xprop -id "$1" "$2" 2>/dev/null | sed -n 's/.*= //p' | tr -d ',')
  echo "${value:-0 0 0 0}"
}

# visible_frame WINDOW: "x y width height" of the window as the user sees it: its X window
# without the margin the toolkit keeps around it for a shadow (_GTK_FRAME_EXTENTS), with
# the frame a window manager drew around it (_NET_FRAME_EXTENTS). (xdotool's own geometry
# is not the window's under a reparenting manager.)
visible_frame() {
  local info x y w h gl gr gt gb nl nr nt nb
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  x=$(awk '/Absolute upper-left X/ { print $4 }' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ { print $4 }' <<<"$info")
  w=$(awk '/^  Width:/ { print $2 }' <<<"$info")
  h=$(awk '/^  Height:/ { print $2 }' <<<"$info")
  read -r gl gr gt gb <<<"$(frame_extents "$1" _GTK_FRAME_EXTENTS)"
  read -r nl nr nt nb <<<"$(frame_extents "$1" _NET_FRAME_EXTENTS)"
  echo $((x + gl - nl)) $((y + gt - nt)) $((w - gl - gr + nl + nr)) $((h - gt - gb + nt + nb))
}

# screen_work_area: "x y width height" of the work area: the screen, unless a window manager
# says otherwise.
screen_work_area() {
  local area
  area=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= //p' | cut -d, -f1-4 | tr -d ',')
  [ -n "$area" ] ||
    area=$(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print 0, 0, w, h }')
  echo "$area"
}

# edges_on_screen X Y WIDTH HEIGHT: the screen shows the main window edge to edge in this
# rectangle: the white title bar in its top corners, the login page's blue in its bottom
# corners. (A border the toolkit drew around the window would be grey there.) When not,
# edges_fault tells which corner showed what.
edges_fault=
edges_on_screen() {
  local x=$1 y=$2 right=$(($1 + $3 - 1)) bottom=$(($2 + $4 - 1)) p r b
  for corner in "$x $y" "$right $y"; do
    p=$(pixel root $corner)
    [ "$p" = 255,255,255 ] || { edges_fault="title bar corner at $corner is $p"; return 1; }
  done
  for corner in "$x $bottom" "$right $bottom"; do
    p=$(pixel root $corner)
    r=${p%%,*} b=${p##*,}
    [ $((b - r)) -gt 64 ] || { edges_fault="page corner at $corner is $p"; return 1; }
  done
}
