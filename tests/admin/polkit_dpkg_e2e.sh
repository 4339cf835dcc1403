#!/usr/bin/env bash
# A component's repair as a user, for real: script/install-system puts the helper, its
# settings and the polkit action in a system root of the test's own, polkitd runs on a
# system bus of the test's own and grants the action to a test user, and that user's probe
# (polkit_probe.cc "repair") repairs, uninstalls and repairs again the demo component
# "safe" through pkexec and the helper. The installer tool is Debian's dpkg, through a
# root-owned wrapper that gives it a private root of the test's own (--root), so the
# machine's own package database is never touched; the configuration lists the
# component's files inside that root, and the demo bank serves the real demo packages.
# Needs root to prepare the machine; otherwise it is skipped with the reason. Everything
# it adds is removed again.
#
# usage: polkit_dpkg_e2e.sh SOURCE_DIR BUILD_DIR PROBE ROOTS_DIR
set -uo pipefail
source_dir=$1 build=$2 probe=$3 roots=$4
roots=$(cd "$roots" && pwd -P) probe=$(cd "$(dirname "$probe")" && pwd -P)/$(basename "$probe")
fail() {
  echo "FAIL: $*"
  echo "--- probe log"; tail -30 "$work/probe.log" 2>/dev/null
  exit 1
}
bank_pid=
polkit_test_cleanup() { [ -n "$bank_pid" ] && kill "$bank_pid" 2>/dev/null; }
source "$source_dir/tests/admin/polkit_lib.sh"

# The demo packages, and dpkg's private root with its database and nothing installed.
"$source_dir/tools/demobank/make-packages" "$source_dir/tools/demobank/data/config.xml" \
  "$work/built" || fail "the demo packages were not built"
root="$work/root"
private="$root/dpkg-root"
mkdir -p "$private/var/lib/dpkg/info" "$private/var/lib/dpkg/updates" \
  "$private/var/lib/dpkg/triggers" "$private/var/log" "$root/tools"
touch "$private/var/lib/dpkg/status" "$private/var/lib/dpkg/available"
tool="$root/tools/dpkg"
printf '#!/bin/sh\nexec /usr/bin/dpkg --root=%s --log=%s/var/log/dpkg.log "$@"\n' \
  "$private" "$private" >"$tool"
chmod 755 "$tool"
VELMORA_SYSTEM_ROOT="$root" VELMORA_POLKIT_ACTIONS="$actions" VELMORA_INSTALLER_TOOL="$tool" \
  "$source_dir/script/install-system" "$build" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "script/install-system"; }
helper="$root/usr/libexec/velmora/velmora-privileged-helper"
[ -x "$helper" ] || fail "script/install-system installed no helper at $helper"

# The demo bank serves the real packages.
mkdir -p "$work/bank"
cp "$work/built/config.xml" "$work/bank/config.xml"
ln -s "$work/built/packages" "$work/bank/packages"
: >"$work/bank.conf"
VELMORA_DEMOBANK_DATA="$work/bank" "$build/tools/velmora_demobank" --url-file "$work/url" \
  --settings "$work/bank.conf" >"$work/bank.log" 2>&1 &
bank_pid=$!
for _ in $(seq 100); do [ -s "$work/url" ] && break; sleep 0.1; done
[ -s "$work/url" ] || fail "the demo bank gave no address within 10 s"
base=$(head -n1 "$work/url")

# The user's side: their own Resources folder with the shipped uninstall packages and the
# stored configuration, whose files lie inside dpkg's private root.
home="$work/user"
mkdir -p "$home/Resources"
cp "$work/built/uninstall/"*.pkg "$home/Resources/"
sed -e "s|{assistant}|${base}Assistant_Manage_Interface_Tarnis/|g" -e "s|{base}|$base|g" \
  -e "s|\"/opt/velmora-demo/|\"$private/opt/velmora-demo/|g" \
  "$work/built/config.xml" >"$home/Resources/getXML4.txt"
chown -R "$user" "$home"
chmod 700 "$home"

start_polkit

out=$(cd "$home" && runuser -u "$user" -- env HOME="$home" VELMORA_PRIVILEGED_HELPER="$helper" \
  VELMORA_INSTALLER_TOOL="$tool" VELMORA_RESOURCES="$home/Resources/" \
  "$probe" repair safe 2>>"$work/probe.log")
[ "$out" = "before=1 repaired=0 uninstalled=1 again=0" ] ||
  fail "repair, uninstall and repair as the user through dpkg: $out"
installed=$("$tool" --list 'velmora-demo-*' 2>&1 | awk '/^ii /{print $2}' | tr '\n' ' ')
[ "$installed" = "velmora-demo-safe " ] || fail "dpkg's private database lists: $installed ($("$tool" --list 2>&1 | tail -3))"
echo "PASS: repaired, uninstalled and repaired again through pkexec, the helper and dpkg"
exit 0
