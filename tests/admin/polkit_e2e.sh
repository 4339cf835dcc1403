#!/usr/bin/env bash
# The privileged path for real: pkexec, polkitd on a system bus, the project's action and
# helper, and a polkit rule that allows the action for a test user, who runs the runner.
# Needs root to prepare the machine (a system bus and polkitd of its own, the action file
# under /usr/share/polkit-1/actions, a rule, a user); otherwise it is skipped with the
# reason. Everything it adds is removed again.
#
# usage: polkit_e2e.sh HELPER PROBE STAND_IN
set -uo pipefail
helper=$1 probe=$2 stand_in=$3
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to start a system bus and polkitd and add a test user"
pkexec=$(command -v pkexec) || skip "pkexec is not installed"
[ -u "$pkexec" ] || skip "pkexec is not setuid root"
polkitd=/usr/lib/polkit-1/polkitd
[ -x "$polkitd" ] || skip "polkitd is not installed"
command -v dbus-daemon >/dev/null || skip "dbus-daemon is not installed"
if [ -S /run/dbus/system_bus_socket ] && [ ! -e /run/dbus/.velmora-polkit-test ]; then
  skip "a system bus already runs here; the test does not touch the machine's own polkit"
fi

user=velmora-pk-test
action=/usr/share/polkit-1/actions/com.velmora.assistant.install.policy
rule=/etc/polkit-1/rules.d/49-velmora-test.rules
[ -e "$action" ] && skip "$action exists already (an installed Velmora); not replacing it"
work=$(mktemp -d /tmp/velmora-polkit.XXXXXX)
chmod 755 "$work"
bus_pid= polkit_pid= made_user=
cleanup() {
  [ -n "$polkit_pid" ] && kill "$polkit_pid" 2>/dev/null
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  wait 2>/dev/null
  rm -f "$action" "$rule" /run/dbus/.velmora-polkit-test
  [ -n "$bus_pid" ] && rm -f /run/dbus/system_bus_socket /run/dbus/pid
  [ -n "$made_user" ] && userdel "$user" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM  # the EXIT trap cleans up on a signal too
fail() { echo "FAIL: $*"; cat "$work"/*.log 2>/dev/null; exit 1; }

# A bundle of the test's own, owned by root.
mkdir -p "$work/bundle/bin" "$work/bundle/libexec" "$work/bundle/Resources" "$work/tools"
cp "$helper" "$work/bundle/libexec/velmora-privileged-helper"
cp "$probe" "$work/bundle/bin/polkit_probe"
cp "$stand_in" "$work/tools/installer"
echo 2500 >"$work/tools/installer.bytes"
chmod 755 "$work/tools"
# Only root can append to the record: a recorded run is a run as root.
touch "$work/tools/installer.log" && chmod 644 "$work/tools/installer.log"
echo "package" >"$work/bundle/Resources/velmora-safe.deb"
echo "installer_tool = $work/tools/installer" >"$work/bundle/velmora.conf"
chmod 644 "$work/bundle/velmora.conf"
chmod -R a+rX "$work/bundle"

sed -e "s|@HELPER@|$work/bundle/libexec/velmora-privileged-helper|" >"$action" <<'POLICY'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE policyconfig PUBLIC "-//freedesktop//DTD PolicyKit Policy Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/PolicyKit/1/policyconfig.dtd">
<policyconfig>
  <action id="com.velmora.assistant.install">
    <description>test</description>
    <message>test</message>
    <defaults><allow_any>auth_admin</allow_any><allow_inactive>auth_admin</allow_inactive>
      <allow_active>auth_admin</allow_active></defaults>
    <annotate key="org.freedesktop.policykit.exec.path">@HELPER@</annotate>
  </action>
</policyconfig>
POLICY
cat >"$rule" <<RULE
polkit.addRule(function (action, subject) {
  if (action.id == "com.velmora.assistant.install" && subject.user == "$user")
    return polkit.Result.YES;
});
RULE
id "$user" >/dev/null 2>&1 || { useradd --system --no-create-home "$user" && made_user=1; } ||
  skip "cannot add a test user"

mkdir -p /run/dbus && touch /run/dbus/.velmora-polkit-test
bus_pid=$(dbus-daemon --system --fork --print-pid 2>"$work/bus.log" | head -1) ||
  skip "cannot start a system bus: $(cat "$work/bus.log")"
"$polkitd" --no-debug >"$work/polkitd.log" 2>&1 &
polkit_pid=$!
polkit_named() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetNameOwner string:org.freedesktop.PolicyKit1 >/dev/null 2>&1
}
deadline=$((SECONDS + 20))
until polkit_named; do
  kill -0 "$polkit_pid" 2>/dev/null || skip "polkitd does not run here: $(tail -3 "$work/polkitd.log")"
  [ $SECONDS -lt $deadline ] || fail "polkitd did not take its bus name within 20 s"
  sleep 0.1
done

status=0
out=$(cd "$work" && timeout 60 runuser -u "$user" -- "$work/bundle/bin/polkit_probe" \
  "$work/tools/installer" "$work/bundle/Resources/velmora-safe.deb" "$work/bundle/velmora.conf" \
  2>"$work/probe.log") || status=$?
[ "$status" -ne 124 ] || fail "the probe did not end within 60 s"
echo "probe: $out"
[ "$out" = "right=1 started=1 callbacks=3 refused=1" ] || fail "unexpected probe result"
runs=$(wc -l <"$work/tools/installer.log")
[ "$runs" -eq 1 ] || fail "the installer ran $runs times"
cut -f2- "$work/tools/installer.log" | grep -qxF -- "$(printf -- '-pkg\t%s\t-target\tLocalSystem' \
  "$work/bundle/Resources/velmora-safe.deb")" || fail "wrong installer arguments"
pid=$(cut -f1 "$work/tools/installer.log")
echo "PASS: installer run as root through pkexec (pid $pid), refused path not run"
exit 0
