# Steps shared by the bank-browser window tests (after e2e_lib.sh): the settings row of the
# zoom, the program's traces on standard output, and the windows it opens.

# set_scaleindex VALUE|missing: the stored zoom index in the test's settings database (a
# deleted row comes back).
set_scaleindex() {
  prepare_resources
  if [ "$1" = missing ]; then
    sqlite3 -cmd '.timeout 10000' "$work/Resources/Rovel.db" "DELETE FROM flag1 WHERE name = 'scaleindex'"
  else
    sqlite3 -cmd '.timeout 10000' "$work/Resources/Rovel.db" "UPDATE flag1 SET type = '$1' WHERE name = 'scaleindex';
      INSERT INTO flag1 (name, type) SELECT 'scaleindex', '$1'
        WHERE NOT EXISTS (SELECT 1 FROM flag1 WHERE name = 'scaleindex')"
  fi
}

# wait_trace LINE [SECONDS]: waits until the program printed LINE (a whole line; 60 s
# unless told).
wait_trace() {
  local deadline=$((SECONDS + ${2:-60}))
  until grep -qxF -- "$1" "$work/velmora.out" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "no trace line \"$1\" within ${2:-60} s"
    sleep 0.2
  done
}

# expect_traces: every line of standard input (a table of expected traces, one per line)
# was printed by the program, as a whole line.
expect_traces() {
  local line
  while IFS= read -r line; do
    [ -z "$line" ] && continue
    grep -qxF -- "$line" "$work/velmora.out" || fail "no trace line \"$line\""
  done
}


# wait_window TITLE [SECONDS]: the window's id once it is on screen (60 s unless told).
wait_window() {
  local w deadline=$((SECONDS + ${2:-60}))
  while [ $SECONDS -lt $deadline ]; do
    w=$(window_named "$1")
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.2
  done
  fail "no window \"$1\" appeared within ${2:-60} s"
}

# send_keys WINDOW KEY...: keys to one window, once; for keys whose effect the caller waits
# for and that must not be given twice (else keys_until).
send_keys() {
  key_to_window "$@"
}

# The download tests' windows.
# Windows of the program other than the main window and the assistant's two windows (the
# assistant window is shown beside the main window from the start).
extra_windows() {
  local main w
  main=$(main_window)
  for w in $({ xdotool search --all --onlyvisible --pid "$velmora_pid" --classname . 2>/dev/null || true; }); do
    [ "$w" = "$main" ] && continue
    case "$(xdotool getwindowname "$w" 2>/dev/null)" in 安全助手 | 设置) continue ;; esac
    echo "$w"
  done
}
# save_dialog: the program's window that is none of those and not an alert.
save_dialog() {
  local w
  for w in $(extra_windows); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = 信息 ] && continue
    echo "$w"
    return 0
  done
  return 1
}
wait_save_dialog() {
  local w deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    w=$(save_dialog) && { echo "$w"; return 0; }
    sleep 0.3
  done
  fail "no save dialog within 60 s"
}
alert_shown() { [ -n "$(window_named 信息)" ]; }
alert_gone() { ! alert_shown; }
no_extra_window() { [ -z "$(extra_windows)" ]; }
