#!/usr/bin/env bash
# The privileged path for real: script/install-system puts the helper, its settings and the
# polkit action in a system root of the test's own (the action in the machine's actions
# folder), polkitd runs on a system bus of the test's own, and a polkit rule grants the
# action to a test user, who runs the probe (polkit_probe.cc) through pkexec. The table of
# attacks below is what a program of that user could try; each must be refused or
# harmless, proven by what only root can write: the stand-in installer's records and a
# marker file in a folder only root may write to.
# Needs root to prepare the machine; otherwise it is skipped with the reason. Everything
# it adds is removed again.
#
# usage: polkit_e2e.sh SOURCE_DIR BUILD_DIR PROBE STAND_IN ROOTS_DIR
set -uo pipefail
source_dir=$1 build=$2 probe=$3 stand_in=$4 roots=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
source "$source_dir/tests/admin/polkit_lib.sh"

# What root installs: the helper, its settings and the stand-in installer, all root's.
root="$work/root"
mkdir -p "$root/tools"
cp "$stand_in" "$root/tools/installer"
echo 2500 >"$root/tools/installer.bytes"
tool="$root/tools/installer"
VELMORA_SYSTEM_ROOT="$root" VELMORA_POLKIT_ACTIONS="$actions" VELMORA_INSTALLER_TOOL="$tool" \
  "$source_dir/script/install-system" "$build" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: script/install-system"; exit 1; }
helper="$root/usr/libexec/velmora/velmora-privileged-helper"
conf="$root/etc/velmora/helper.conf"
# A file only root may read, and the one folder a marker can appear in only through root.
echo "root's secret" >"$root/secret" && chmod 600 "$root/secret"
mkdir -p "$root/private/exists" && chmod 700 "$root/private"
secret_md5=$(md5sum <"$root/secret" | cut -c1-32)
runs() { [ -f "$tool.log" ] && wc -l <"$tool.log" || echo 0; }

# The user's side: their own bundle folder, packages and programs.
home="$work/user"
mkdir -p "$home/Resources"
echo "package" >"$home/Resources/velmora-safe.deb"
echo "another package" >"$home/other.deb"
md5=$(md5sum <"$home/Resources/velmora-safe.deb" | cut -c1-32)
printf '#!/bin/sh\ntouch %s/marker\n' "$root" >"$home/evil"
chmod 755 "$home/evil"
chown -R "$user" "$home"
chmod 700 "$home"
as_user() {
  (cd "$home" && runuser -u "$user" -- env HOME="$home" VELMORA_PRIVILEGED_HELPER="$helper" \
    "$probe" "$@" 2>>"$work/probe.log")
}

start_polkit

# 1. An install as the user: the tool runs as root on a checked private copy.
out=$(as_user install "$tool" "$home/Resources/velmora-safe.deb" "$md5")
[ "$out" = "right=1 started=1 callbacks=3" ] && pass "install through pkexec" ||
  fail "install through pkexec: $out"
[ "$(runs)" -eq 1 ] || fail "the installer ran $(runs) times"
copy=$(cut -f3 "$tool.log" | head -1)
packages="$root/var/lib/velmora/packages"
case "$copy" in "$packages"/velmora-package-*/package) ;; *) fail "the tool was given $copy" ;; esac
grep -qxF "$(printf '%s\t%s\t%s' "$(cut -f1 "$tool.log")" "$copy" "$md5")" "$tool.packages" ||
  fail "the tool did not find the checked bytes"
for _ in $(seq 100); do [ -e "$(dirname "$copy")" ] || break; sleep 0.1; done
[ -e "$(dirname "$copy")" ] && fail "the private copy was left behind"

# 2. A hostile process state does not reach the tool, and Debian's own tools work in it.
out=$(as_user hostile "$tool" "$home/Resources/velmora-safe.deb" "$md5")
[ "$out" = "right=1 started=1 callbacks=3" ] || fail "hostile install: $out"
state=$("$probe" check-state "$tool.state")
[ "$state" = clean ] && pass "the tool's process state is clean" || fail "tool state: $state"
mkdir -p "$work/deb/DEBIAN"
printf 'Package: velmora-e2e\nVersion: 1.0\nArchitecture: all\nMaintainer: Velmora tests <tests@velmora.invalid>\nDescription: test package\n' \
  >"$work/deb/DEBIAN/control"
dpkg-deb --build "$work/deb" "$home/Resources/velmora-e2e.deb" >/dev/null && chown "$user" "$home/Resources/velmora-e2e.deb"
deb_md5=$(md5sum <"$home/Resources/velmora-e2e.deb" | cut -c1-32)
printf '#!/bin/sh\ndpkg-deb --info "$2" >/dev/null 2>&1\necho "dpkg-deb $?" >>"$0.log"\n' \
  >"$root/tools/debinfo"
chmod 755 "$root/tools/debinfo"
cp -p "$conf" "$conf.saved"
echo "installer_tool = $root/tools/debinfo" >"$conf"
out=$(as_user hostile "$root/tools/debinfo" "$home/Resources/velmora-e2e.deb" "$deb_md5")
[ "$(cat "$root/tools/debinfo.log" 2>/dev/null)" = "dpkg-deb 0" ] &&
  pass "dpkg-deb --info runs in the tool" || fail "dpkg-deb in the tool: $out, $(cat "$root/tools/debinfo.log" 2>/dev/null)"
mv -f "$conf.saved" "$conf"

# 3. Hostile arguments: all refused alike, whatever exists in folders the user cannot read.
before=$(runs)
out=$(as_user args "$tool" "$root/private")
expected="started=0 callbacks=0 statuses=$(printf ' -60005%.0s' $(seq 12))"
[ "$out" = "$expected" ] && pass "hostile arguments refused alike" || fail "hostile arguments: $out"
[ "$(runs)" -eq "$before" ] || fail "a hostile argument list ran the installer"

# 4. Hostile packets: each refused, the helper goes on and ends only with the socket.
out=$(as_user packets "$tool" "$home/Resources/velmora-safe.deb" "$md5" "$home")
case "$out" in
  *"then status=0 output=2500 exit=0") ;;
  *) fail "hostile packets: $out" ;;
esac
refused=${out##*refused=}; refused=${refused%% *}
[ "${refused%/*}" = "${refused#*/}" ] && pass "hostile packets refused ($refused)" ||
  fail "hostile packets: $out"
[ "$(runs)" -eq $((before + 1)) ] || fail "a hostile packet ran the installer"

# 5. The package swapped for a link to root's secret or another file during the requests.
before=$(runs)
out=$(as_user race "$tool" "$home/Resources/velmora-safe.deb" "$md5" "$root/secret" "$home/other.deb" 200)
started=${out#*started=}; started=${started%% *}
echo "race: $out"
[ "$(runs)" -eq $((before + started)) ] || fail "race: $(runs) runs for $started starts"
case "$out" in *swaps=many) ;; *) fail "race: the package was hardly swapped" ;; esac
[ "$started" -gt 0 ] || fail "race: no install found the checked file"
if cut -f3 "$tool.packages" | grep -qvxF "$md5"; then
  fail "race: the tool ran on bytes other than the checked package"
elif grep -qF "$secret_md5" "$tool.packages"; then
  fail "race: root read the secret"
else
  pass "race: every run was on the checked bytes ($started of 200 started)"
fi
# Put the user's package back after the swaps.
rm -f "$home/Resources/velmora-safe.deb"*; echo "package" >"$home/Resources/velmora-safe.deb"; chown "$user" "$home/Resources/velmora-safe.deb"

# 6. Places the user can change: the helper refuses to run, the user's program never runs.
spoil() {
  case $1 in
    "tool writable by the user") cp "$home/evil" "$tool" && chown "$user" "$tool" ;;
    "tool folder owned by the user") chown "$user" "$root/tools" && cp "$home/evil" "$tool" ;;
    "tool folder writable by others") chmod 777 "$root/tools" ;;
    "settings writable by the user")
      chown "$user" "$conf" && echo "installer_tool = $home/evil" >"$conf" ;;
    "settings a link to a root file naming another tool")
      echo "installer_tool = $home/evil" >"$root/other.conf" && ln -sf "$root/other.conf" "$conf" ;;
    "settings folder owned by the user")
      chown "$user" "$root/etc/velmora" && echo "installer_tool = $home/evil" >"$conf" ;;
    "tool in the user's folder") echo "installer_tool = $home/evil" >"$conf" ;;
    "system root writable by others") chmod 777 "$root" ;;
  esac
}
for attack in "tool writable by the user" "tool folder owned by the user" \
  "tool folder writable by others" "settings writable by the user" \
  "settings a link to a root file naming another tool" "settings folder owned by the user" \
  "tool in the user's folder" "system root writable by others"; do
  tar -C "$root" -cpf "$work/root.tar" etc tools
  spoil "$attack"
  out=$(as_user install "$tool" "$home/Resources/velmora-safe.deb" "$md5")
  if [ -e "$root/marker" ]; then
    fail "$attack: the user's program ran as root"
  elif [ "${out%% *}" != "right=0" ]; then
    fail "$attack: the helper ran ($out)"
  else
    pass "$attack: refused"
  fi
  rm -rf "$root/etc" "$root/tools" "$root/marker" "$root/other.conf"
  tar -C "$root" -xpf "$work/root.tar"
  chmod 755 "$root"
done

# 7. The flows of a user of a system bundle: the update check, a repair and an uninstall
# against the demo bank; the user's state lives in the user's own folders.
bundle="$root/opt/velmora"
VELMORA_SYSTEM_ROOT="$root" VELMORA_POLKIT_ACTIONS="$actions" VELMORA_USER_HOME="$home" \
  "$source_dir/script/install-system" --bundle "$bundle" --user "$user" "$build" \
  >>"$work/install.log" 2>&1 || fail "script/install-system --bundle: $(tail -3 "$work/install.log")"
install -m 0755 "$probe" "$bundle/bin/polkit_probe"
for f in "$home/.config/velmora/velmora.conf" "$home/.config/velmora/config_key.der"; do
  [ "$(stat -c '%U %a' "$f")" = "$user 600" ] || fail "$f is not the user's alone"
done
VELMORA_DEMOBANK_DATA="$source_dir/tools/demobank/data" \
  "$build/tools/velmora_demobank" --url-file "$work/url" --settings "$build/bundle/velmora.conf" \
  >"$work/bank.log" 2>&1 &
bank_pid=$!
for _ in $(seq 100); do [ -s "$work/url" ] && break; sleep 0.1; done
base=$(head -n1 "$work/url")
before=$(runs)
out=$(cd "$home" && runuser -u "$user" -- env HOME="$home" VELMORA_PRIVILEGED_HELPER="$helper" \
  VELMORA_SERVER_BASE="${base}Assistant_Manage_Interface_Tarnis/" \
  "$bundle/bin/polkit_probe" flows 2>>"$work/probe.log")
kill "$bank_pid" 2>/dev/null; wait "$bank_pid" 2>/dev/null
expected="asked=1 update=$home/Downloads/velmora-update.deb update_time=1 progress=1 installed=3 uninstalled=3"
[ "$out" = "$expected" ] && pass "update, install and uninstall as the user" || fail "flows: $out"
uninstall_md5=$(md5sum <"$bundle/Resources/uninstall_safe.pkg" | cut -c1-32)
[ "$(tail -n +$((before + 1)) "$tool.packages" | cut -f3 | tr '\n' ' ')" = \
  "e965348fd2a5841db096e834993c6614 $uninstall_md5 " ] ||
  fail "flows: the tool did not run on the component's and the uninstall package's bytes"
data="$home/.local/share/velmora"
for f in Rovel.db getXML4.txt velmora-safe.deb; do
  [ "$(stat -c %U "$data/$f" 2>/dev/null)" = "$user" ] || fail "flows: $data/$f is not the user's"
done
[ -z "$(find "$bundle" ! -user root -print -quit)" ] && [ ! -e "$bundle/Resources/getXML4.txt" ] ||
  fail "flows: the system bundle was written to"

# --- The helper against what its caller sets up: nothing ends it part-way, no copy
# outlives its request, copies are counted for the whole machine. The tool prints more
# than a pipe holds here, so that it runs until its output is read.
copies() { find "$packages" -mindepth 1 -maxdepth 1 -name 'velmora-package-*' | wc -l; }
echo 1048576 >"$tool.bytes"
big=1048576

# 8a. Standard error a pipe nobody reads; a refused packet while the tool runs.
out=$(as_user quiet "$tool" "$home/Resources/velmora-safe.deb" "$md5")
[ "$out" = "status=0 refused=-60005 output=$big exit=0" ] &&
  pass "a refusal with nobody reading standard error" || fail "quiet: $out"
[ "$(copies)" -eq 0 ] || fail "quiet: $(copies) copies left"

# 8b. pkexec leads the foreground group of the user's terminal; Ctrl+C while the tool runs.
out=$(as_user terminal "$tool" "$home/Resources/velmora-safe.deb" "$md5")
[ "$out" = "interrupted=1 status=0 again=0 output=$big,$big exit=0" ] &&
  pass "Ctrl+C in the caller's terminal reaches neither helper nor tool" || fail "terminal: $out"
state=$("$probe" check-state "$tool.state")
[ "$state" = clean ] || fail "terminal: tool state: $state"
[ "$(copies)" -eq 0 ] || fail "terminal: $(copies) copies left"

# 8c. Two helpers of one user hold no more copies together than one may.
out=$(as_user two-helpers "$tool" "$home/Resources/velmora-safe.deb" "$md5")
[ "$out" = "first=8 second=0 exit=0,0" ] && pass "at most eight copies on the machine" ||
  fail "two helpers: $out"
[ "$(copies)" -eq 0 ] || fail "two helpers: $(copies) copies left"

# 8d. A copy left by a helper that was killed goes when the next helper starts.
mkdir -p "$packages/velmora-package-left" && chmod 700 "$packages/velmora-package-left" &&
  echo partial >"$packages/velmora-package-left/package" || fail "cannot leave a copy behind"
out=$(as_user install "$tool" "$home/Resources/velmora-safe.deb" "$md5")
[ "$out" = "right=1 started=1 callbacks=1024" ] || fail "install after a killed helper: $out"
[ -e "$packages/velmora-package-left" ] && fail "a left-over copy was kept" ||
  pass "a left-over copy goes at the next start"

# 8e. A hard file-size limit that root may not raise (without CAP_SYS_RESOURCE): the helper
# does not start rather than die part-way.
out=$(cd "$home" && setpriv --bounding-set=-sys_resource --inh-caps=-sys_resource \
  runuser -u "$user" -- env HOME="$home" VELMORA_PRIVILEGED_HELPER="$helper" \
  "$probe" low-limit 2>>"$work/probe.log")
[ "$out" = "right=0 exit=3" ] && pass "a limit the helper cannot raise is a clean refusal" ||
  fail "low limit: $out"
[ "$(copies)" -eq 0 ] || fail "low limit: $(copies) copies left"
echo 2500 >"$tool.bytes"

if [ "$failures" -ne 0 ]; then
  echo "--- probe log"; tail -20 "$work/probe.log"
  exit 1
fi
echo "PASS: every attack refused or harmless"
exit 0
