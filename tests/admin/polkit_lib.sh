# What the polkit end-to-end tests share: the machine they need, a place for their system
# root that root alone may change, a test user granted the install action, and a system bus
# with polkitd of their own. Sourced after the test has set source_dir, build and roots and
# defined fail; skip is defined here. A test may define polkit_test_cleanup, which runs
# first when the test ends.

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to start a system bus and polkitd and add a test user"
# One test that changes the machine at a time: the test runs again under the machine lock,
# held by flock alone (-o), never by what the test starts, so that a run killed outright
# leaves it free.
if [ -z "${VELMORA_MACHINE_LOCKED:-}" ]; then
  command -v flock >/dev/null || skip "flock is not installed"
  VELMORA_MACHINE_LOCKED=1 exec flock -o /tmp/velmora-machine.lock "$0" "$@"
fi
pkexec=$(command -v pkexec) || skip "pkexec is not installed"
[ -u "$pkexec" ] || skip "pkexec is not setuid root"
polkitd=/usr/lib/polkit-1/polkitd
[ -x "$polkitd" ] || skip "polkitd is not installed"
command -v dbus-daemon >/dev/null || skip "dbus-daemon is not installed"
command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"
if [ -S /run/dbus/system_bus_socket ] && [ ! -e /run/dbus/.velmora-polkit-test ]; then
  skip "a system bus already runs here; the test does not touch the machine's own polkit"
fi

# The helper runs only from folders that root alone may change, all the way up: the
# build's roots folder where it lies in such a place, otherwise (a tree under /tmp, say) a
# folder of root's that the test makes under /run.
root_only_chain() {
  local folder owner mode
  folder=$(cd "$1" 2>/dev/null && pwd -P) || return 1
  while :; do
    [ -d "$folder" ] && [ ! -L "$folder" ] || return 1
    read -r owner mode < <(stat -c '%u %a' "$folder")
    [ "$owner" -eq 0 ] && [ $((8#$mode & 8#022)) -eq 0 ] || return 1
    [ "$folder" = / ] && return 0
    folder=$(dirname "$folder")
  done
}
if ! root_only_chain "$roots"; then
  roots=/run/velmora-test-roots
  mkdir -p -m 0755 "$roots" 2>/dev/null
  root_only_chain "$roots" || skip "neither the build's roots folder nor $roots is root's alone"
fi

user=velmora-pk-test
actions=/usr/share/polkit-1/actions
action=$actions/com.velmora.assistant.install.policy
rule=/etc/polkit-1/rules.d/49-velmora-test.rules

# What the holder of the machine lock finds of these tests' (the action, the rule, the
# user, the bus's files, work folders) was left by a run that ended without its cleanup,
# and is removed.
# The action a run of these tests installs runs a helper from a test root of theirs.
test_action() {
  grep -Eq '"org\.freedesktop\.policykit\.exec\.path">(/run/velmora-test-roots|/.+/tests/admin/roots)/e2e\.[A-Za-z0-9]{6}/root/usr/libexec/velmora/velmora-privileged-helper<' "$action"
}
left_over=
if [ -e "$action" ]; then
  test_action || skip "$action exists already (an installed Velmora); not replacing it"
  rm -f "$action" "$rule"
  left_over=1
fi
if [ -e /run/dbus/.velmora-polkit-test ]; then
  old_bus=$(cat /run/dbus/pid 2>/dev/null || true)
  if [[ "$old_bus" =~ ^[0-9]+$ ]] && [ "$(cat "/proc/$old_bus/comm" 2>/dev/null)" = dbus-daemon ]; then
    kill "$old_bus" 2>/dev/null
  fi
  rm -f /run/dbus/system_bus_socket /run/dbus/pid /run/dbus/.velmora-polkit-test "$rule"
  left_over=1
fi
for old_work in "$roots"/e2e.??????; do
  [ -d "$old_work" ] && rm -rf --one-file-system "$old_work" && left_over=1
done
[ -n "$left_over" ] && echo "removed what an earlier run of these tests left behind"
work=$(mktemp -d "$roots/e2e.XXXXXX") || skip "cannot make a folder under $roots"
chmod 755 "$work"
bus_pid= polkit_pid= made_user=
polkit_cleanup() {
  declare -F polkit_test_cleanup >/dev/null && polkit_test_cleanup
  [ -n "$polkit_pid" ] && kill "$polkit_pid" 2>/dev/null
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  wait 2>/dev/null
  rm -f "$action" "$rule" /run/dbus/.velmora-polkit-test
  [ -n "$bus_pid" ] && rm -f /run/dbus/system_bus_socket /run/dbus/pid
  [ -n "$made_user" ] && userdel "$user" 2>/dev/null
  rm -rf "$work"
}
trap polkit_cleanup EXIT
trap 'exit 1' INT TERM  # the EXIT trap cleans up on a signal too

# The test user a run left behind is taken over, and removed at the end.
if id "$user" >/dev/null 2>&1; then
  [ -n "$left_over" ] && made_user=1
else
  useradd --system --no-create-home "$user" && made_user=1 || skip "cannot add a test user"
fi

# The rule granting the test user the action, a system bus and polkitd on it.
start_polkit() {
  cat >"$rule" <<RULE
polkit.addRule(function (action, subject) {
  if (action.id == "com.velmora.assistant.install" && subject.user == "$user")
    return polkit.Result.YES;
});
RULE
  mkdir -p /run/dbus && touch /run/dbus/.velmora-polkit-test
  bus_pid=$(dbus-daemon --system --fork --print-pid 2>"$work/bus.log" | head -1) ||
    skip "cannot start a system bus: $(cat "$work/bus.log")"
  "$polkitd" --no-debug >"$work/polkitd.log" 2>&1 &
  polkit_pid=$!
  local deadline=$((SECONDS + 20))
  until dbus-send --system --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetNameOwner string:org.freedesktop.PolicyKit1 >/dev/null 2>&1; do
    kill -0 "$polkit_pid" 2>/dev/null || skip "polkitd does not run here: $(tail -3 "$work/polkitd.log")"
    [ $SECONDS -lt $deadline ] || { fail "polkitd did not take its bus name within 20 s"; exit 1; }
    sleep 0.1
  done
}
