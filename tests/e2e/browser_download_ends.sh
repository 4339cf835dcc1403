#!/usr/bin/env bash
# Bank-browser downloads that end short, and a download folder set to the home folder
# itself.
source "$(dirname "$0")/e2e_lib.sh" "$1" browser_download_ends
source "$(dirname "$0")/browser_lib.sh"
need_display
start_bank
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"
curl -fsS --max-time 10 "${base}download/statement.csv" -o "$work/expected.csv"

# Downloads that stop short of what their heads announced fail: no trace, no announcement,
# no file; whether the server said it would close the connection or not, and for a chunked
# body cut inside a chunk. The page starts them one after another and then a whole one,
# whose announcement shows that the program has seen the ends of those before it.
# A file of the user's that a download cut short was to replace (the user agreed in the
# save dialog) stays as it was.
mkdir "$work/dl-cut"
echo "the user's own" >"$work/dl-cut/cut-short-closing.bin"
echo "XDG_DOWNLOAD_DIR=\"$work/dl-cut\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
start_velmora "${base}downloads?go=cut-short"
n=0
for framing in closing kept-open chunked; do
  dialog=$(wait_save_dialog)
  dialog_gone() { ! extra_windows | grep_q -x "$dialog"; }
  # Where the name is taken (closing) the dialog asks whether to replace the file, and
  # Return, its default, replaces it.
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
[ "$(ls -A "$work/dl-cut" | tr '\n' ' ')" = "cut-short-closing.bin statement.csv " ] ||
  fail "files left: $(ls -A "$work/dl-cut" | tr '\n' ' ')"
[ "$(cat "$work/dl-cut/cut-short-closing.bin")" = "the user's own" ] ||
  fail "a download cut short took the place of the file it was to replace"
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

echo "PASS"
