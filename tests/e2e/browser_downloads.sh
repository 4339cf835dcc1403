#!/usr/bin/env bash
# Downloads land in the user's XDG download folder with the server's bytes, through the
# save dialog; a finished one is announced ("下载完成"). A second download of the same name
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
question_gone() { ! extra_windows | grep_q -x "$question"; }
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
