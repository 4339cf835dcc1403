#!/usr/bin/env bash
# Downloads land in the user's XDG download folder with the server's bytes, through the
# save dialog; a finished one is announced ("下载完成"), one cut short is not and leaves
# no file. A second download of the same name
# never replaces the first unless the user agrees: declining the replacement and
# cancelling leaves the first file as it was, announces nothing, and the blank window the
# page opened only for the download closes. Files the engine cannot show are saved even
# without Content-Disposition, and a blank download window closes when the download
# completes, before its announcement is answered.
source "$(dirname "$0")/e2e_lib.sh" "$1" browser_downloads
source "$(dirname "$0")/browser_lib.sh"
need_display
start_bank
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME" "$work/dl"
echo "XDG_DOWNLOAD_DIR=\"$work/dl\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
curl -fsS --max-time 10 "${base}download/statement.csv" -o "$work/expected.csv"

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
  local w deadline=$((SECONDS + 30))
  while [ $SECONDS -lt $deadline ]; do
    w=$(save_dialog) && { echo "$w"; return 0; }
    sleep 0.3
  done
  fail "no save dialog within 30 s"
}
alert_shown() { [ -n "$(window_named 信息)" ]; }
alert_gone() { ! alert_shown; }
no_extra_window() { [ -z "$(extra_windows)" ]; }

start_velmora "${base}downloads?go=here"
dialog=$(wait_save_dialog)
keys_until 30 alert_shown "$dialog" Return || fail "Return in the save dialog brought no alert"
alert=$(wait_window 信息)
[ -n "${VELMORA_E2E_SHOTS:-}" ] && screenshot "$alert" "$VELMORA_E2E_SHOTS/download-done.png"
cmp "$work/dl/statement.csv" "$work/expected.csv" || fail "the downloaded file differs"
keys_until 30 alert_gone "$alert" Return || fail "the alert stayed after Return"
expect_traces <<TRACES
download_item IsComplete.
TRACES
press_ctrl_q "$(main_window)"
wait_exit

# Downloads that stop short of what their heads announced fail: no trace, no announcement,
# no file; whether the server said it would close the connection or not, and for a chunked
# body cut inside a chunk. The page starts them one after another and then a whole one,
# whose announcement shows that the program has seen the ends of those before it.
mkdir "$work/dl-cut"
echo "XDG_DOWNLOAD_DIR=\"$work/dl-cut\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
start_velmora "${base}downloads?go=cut-short"
n=0
for framing in closing kept-open chunked; do
  dialog=$(wait_save_dialog)
  dialog_gone() { ! extra_windows | grep -qx "$dialog"; }
  keys_until 30 dialog_gone "$dialog" Return || fail "Return did not answer the save dialog of $framing"
  wait_event "cut-short sent $framing"
  n=$((n + 1))
  curl -fsS --max-time 10 "${base}__report?event=next%20$n" >/dev/null
done
dialog=$(wait_save_dialog)
keys_until 30 alert_shown "$dialog" Return || fail "Return in the whole file's save dialog brought no alert"
alert=$(wait_window 信息)
alerts=$({ xdotool search --all --onlyvisible --pid "$velmora_pid" --name '^信息$' 2>/dev/null || true; } | wc -l)
[ "$alerts" -eq 1 ] || fail "$alerts announcements for one whole download"
keys_until 20 alert_gone "$alert" Return || fail "the alert stayed after Return"
press_ctrl_q "$(main_window)"
wait_exit
[ "$(grep -cxF "download_item IsComplete." "$work/velmora.out")" -eq 1 ] ||
  fail "a download cut short was announced as complete"
[ "$(ls -A "$work/dl-cut")" = statement.csv ] || fail "files left: $(ls -A "$work/dl-cut" | tr '\n' ' ')"
cmp "$work/dl-cut/statement.csv" "$work/expected.csv" || fail "the downloaded file differs"

# The home folder itself as the download folder (what xdg-user-dirs writes when
# ~/Downloads is missing) means ~/Downloads: a server's file never lands among the user's
# own.
mkdir -p "$work/home"
echo 'XDG_DOWNLOAD_DIR="$HOME/"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
HOME="$work/home" start_velmora "${base}downloads?go=here"
dialog=$(wait_save_dialog)
keys_until 30 alert_shown "$dialog" Return || fail "Return in the save dialog brought no alert (home folder)"
alert=$(wait_window 信息)
keys_until 20 alert_gone "$alert" Return || fail "the alert stayed after Return (home folder)"
press_ctrl_q "$(main_window)"
wait_exit
[ ! -e "$work/home/statement.csv" ] || fail "the download landed in the home folder itself"
cmp "$work/home/Downloads/statement.csv" "$work/expected.csv" ||
  fail "the download did not land in ~/Downloads"

# Files the engine cannot show are saved even when the server does not call them
# attachments: a zip archive and bytes of no known type, opened as the page itself.
# (Each part below saves into a folder of its own.)
mkdir "$work/dl-untyped"
echo "XDG_DOWNLOAD_DIR=\"$work/dl-untyped\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
for file in archive.zip plain.bin; do
  curl -fsS --max-time 10 "${base}download/$file" -o "$work/expected-$file"
  start_velmora "${base}download/$file"
  dialog=$(wait_save_dialog)
  keys_until 30 alert_shown "$dialog" Return || fail "Return in the save dialog of $file brought no alert"
  alert=$(wait_window 信息)
  cmp "$work/dl-untyped/$file" "$work/expected-$file" || fail "the saved $file differs"
  keys_until 20 alert_gone "$alert" Return || fail "the alert of $file stayed after Return"
  press_ctrl_q "$(main_window)"
  wait_exit
done

# A blank window the page opened only for the download closes once the download has
# finished, while its announcement is still open.
mkdir "$work/dl-blank"
echo "XDG_DOWNLOAD_DIR=\"$work/dl-blank\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
start_velmora "${base}downloads?go=blank"
wait_event blank-opened
dialog=$(wait_save_dialog)
keys_until 30 alert_shown "$dialog" Return || fail "Return in the blank window's save dialog brought no alert"
alert=$(wait_window 信息)
only_the_alert() { [ "$(extra_windows)" = "$alert" ]; }
wait_until 15 only_the_alert || fail "the download's blank window stayed open after the download"
cmp "$work/dl-blank/statement.csv" "$work/expected.csv" || fail "the downloaded file differs"
keys_until 20 no_extra_window "$alert" Return || fail "a window stayed open after the alert"
press_ctrl_q "$(main_window)"
wait_exit
echo "XDG_DOWNLOAD_DIR=\"$work/dl\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"

# The same file again, from a blank window: the dialog proposes the same name, the user
# declines to replace it and cancels.
printf 'first download, kept\n' >>"$work/dl/statement.csv"
cp "$work/dl/statement.csv" "$work/kept.csv"
start_velmora "${base}downloads?go=blank"
wait_event blank-opened
dialog=$(wait_save_dialog)
# The proposed name exists: on Return the dialog asks first, in a window of its own.
before=$(extra_windows | sort)
new_window() { comm -13 <(echo "$before") <(extra_windows | sort) | head -n1; }
asked() { [ -n "$(new_window)" ]; }
keys_until 30 asked "$dialog" Return || fail "the save dialog did not ask before replacing the file"
question=$(new_window)
question_gone() { ! extra_windows | grep -qx "$question"; }
keys_until 30 question_gone "$question" Escape || fail "Escape did not decline the replacement"
keys_until 30 no_extra_window "$dialog" Escape ||   # cancel the save
  fail "a window stayed open after the cancelled download ($(extra_windows | tr '\n' ' '))"
[ -z "$(window_named 信息)" ] || fail "a cancelled download was announced"
press_ctrl_q "$(main_window)"
wait_exit
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status"
# Checked once the program has ended: nothing of the cancelled download can come later.
cmp "$work/dl/statement.csv" "$work/kept.csv" || fail "the first download was replaced"
[ "$(ls "$work/dl")" = statement.csv ] || fail "unexpected files: $(ls "$work/dl")"
! grep -q "download_item IsComplete." "$work/velmora.out" || fail "a cancelled download was announced"
echo "PASS"
