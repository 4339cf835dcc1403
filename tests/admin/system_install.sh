#!/usr/bin/env bash
# script/install-system --bundle --user as root, against a real unprivileged test user:
# - links the user plants in their own settings folder never let root write, chown or
#   chmod anything of root's (root's stand-ins: a private file and a folder the user may
#   enter), and a link at the settings folder itself is refused;
# - the system bundle holds what the build ships, never the state a client run from the
#   build's own bundle left there, and its settings database holds the shipped rows.
# Needs root to add the test user; otherwise it is skipped with the reason. It runs under
# /tmp/velmora-machine.lock (taken here unless a caller above holds it already) and
# removes everything it adds, in the build's bundle too.
#
# usage: system_install.sh SOURCE_DIR BUILD_DIR ROOTS_DIR
set -uo pipefail
source_dir=$1 build=$(cd "$2" && pwd) roots=$(cd "$3" && pwd)
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to run script/install-system and add a test user"
for tool in runuser useradd userdel flock sqlite3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -s "$build/bundle/Resources/res.pak" ] || skip "the build is not set up (script/setup $build)"

# The machine lock, unless a process above this one holds it (a caller that runs the tests
# under "flock /tmp/velmora-machine.lock ...").
lock=/tmp/velmora-machine.lock
exec 9>>"$lock"
if ! flock -n 9; then
  holders=$(awk -v inode="$(stat -c %i "$lock")" '$2 == "FLOCK" && $6 ~ ":" inode "$" { print $5 }' /proc/locks)
  held_above=
  pid=$PPID
  while [ "$pid" -gt 1 ]; do
    grep -qxF "$pid" <<<"$holders" && { held_above=1; break; }
    pid=$(awk '{ print $4 }' "/proc/$pid/stat" 2>/dev/null) || break
  done
  [ -n "$held_above" ] || flock 9
fi

user=velmora-install-test
if id "$user" >/dev/null 2>&1; then
  # Left by a run that was killed outright: its home lay in a work folder of this test's.
  case $(getent passwd "$user" | cut -d: -f6) in
    "$roots"/install.*/home) userdel "$user" || skip "cannot remove the stale user $user" ;;
    *) skip "the user $user exists already and is not this test's; not touching it" ;;
  esac
fi
work=$(mktemp -d "$roots/install.XXXXXX") || skip "cannot make a folder under $roots"
chmod 755 "$work"
resources="$build/bundle/Resources"
planted=()
made_user=
cleanup() {
  for path in "${planted[@]}"; do rm -rf "$path"; done
  [ -f "$work/Rovel.db.builder" ] && mv -f "$work/Rovel.db.builder" "$resources/Rovel.db"
  [ -n "$made_user" ] && userdel "$user" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM  # the EXIT trap cleans up on a signal too
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

home="$work/home"
useradd --system --no-create-home --home-dir "$home" --shell /usr/sbin/nologin "$user" &&
  made_user=1 || skip "cannot add a test user"
# The user must be able to reach the test's folder and run programs; in a root whose own
# folder only root may enter (a chroot made with mktemp -d, say) no user can.
(cd / && runuser -u "$user" -- /bin/sh -c 'cd "$1"' sh "$work") 2>/dev/null ||
  skip "the test user cannot reach $work here (/ is mode $(stat -c %a /))"

# Root's stand-ins for /etc/shadow and for a root folder the user may enter, made afresh
# for each case.
stand_ins() {
  rm -rf "$work/etc" "$work/shared"
  mkdir -m 700 "$work/etc"
  printf 'root:secret hash\n' >"$work/etc/shadow"
  chmod 600 "$work/etc/shadow"
  mkdir -m 755 "$work/shared"
  echo "root's" >"$work/shared/file"
}
state() { stat -c '%u:%g %a' "$1"; md5sum <"$1" 2>/dev/null || find "$1" -printf '%P %u %m\n' | sort; }
stand_ins
shadow_before=$(state "$work/etc/shadow")
shared_before=$(state "$work/shared")

bundle="$work/opt/velmora"
mkdir -p "$work/opt"
install_system() {
  VELMORA_SYSTEM_ROOT="$work/root" VELMORA_POLKIT_ACTIONS="$work/actions" \
    VELMORA_INSTALLER_TOOL=/usr/bin/dpkg \
    "$source_dir/script/install-system" --bundle "$bundle" --user "$user" "$build" \
    >"$work/install.log" 2>&1
}
key=$(sed -n 's/^[[:space:]]*config_private_key[[:space:]]*=[[:space:]]*//p' \
  "$build/bundle/velmora.conf" | tail -n1)

# 1. Links the user plants (where, relative to the home folder, and to what of root's). In
# a settings folder of the user's own the install writes the user's settings and touches
# nothing of root's; a link at the folder, or the folder above it, is refused.
for plant in ".config/velmora/velmora.conf.new:etc/shadow" \
  ".config/velmora/config_key.der:etc/shadow" ".config/velmora/velmora.conf:etc/shadow" \
  ".config/velmora:shared" ".config:shared"; do
  link=${plant%%:*} to="$work/${plant#*:}"
  stand_ins
  rm -rf "$home"
  mkdir -p "$home/$(dirname "$link")"
  ln -s "$to" "$home/$link"
  chown -hR "$user:" "$home"
  install_system
  status=$?
  case $link in
    .config/velmora/*)
      conf="$home/.config/velmora/velmora.conf"
      if [ "$status" -ne 0 ]; then
        fail "link at ~/$link: install-system failed: $(cat "$work/install.log")"
      elif [ "$(stat -c '%U %a %F' "$conf" "$home/.config/velmora/config_key.der" "$home/.config/velmora")" != \
        "$user 600 regular file"$'\n'"$user 600 regular file"$'\n'"$user 700 directory" ]; then
        fail "link at ~/$link: the user's settings are not the user's alone"
      elif ! grep -qxF "installed_executable = $bundle/bin/Velmora" "$conf" ||
        ! cmp -s "$key" "$home/.config/velmora/config_key.der"; then
        fail "link at ~/$link: the user's settings were not written"
      else
        pass "link at ~/$link: the user's settings written"
      fi
      ;;
    *)
      if [ "$status" -eq 0 ]; then
        fail "link at ~/$link to root's folder: install-system went on"
      elif ! grep -q "install-system: --user $user:" "$work/install.log"; then
        fail "link at ~/$link: no clear refusal: $(cat "$work/install.log")"
      else
        pass "link at ~/$link to root's folder: refused"
      fi
      ;;
  esac
  [ "$(state "$work/etc/shadow")" = "$shadow_before" ] ||
    fail "link at ~/$link: root's private file was changed: $(stat -c '%U %a' "$work/etc/shadow")"
  [ "$(state "$work/shared")" = "$shared_before" ] ||
    fail "link at ~/$link: root's folder was changed: $(state "$work/shared" | tr '\n' ' ')"
done

# 2. The state a client run from the build's bundle leaves in its Resources folder: web
# profile, cookies, caches, salts, stored configuration, downloads, a changed settings
# database. None of it reaches the system bundle.
for path in Cookies hsts-storage.sqlite storage/salt deviceidhashsalts/1/salt \
  cache/WebKitCache/Version/record getXML4.txt velmora-safe.deb; do
  # The first part of the path that is not there yet is removed again at the end.
  part=$resources
  for name in ${path//\// }; do
    part=$part/$name
    [ -e "$part" ] || { planted+=("$part"); break; }
  done
  mkdir -p "$(dirname "$resources/$path")"
  [ -e "$resources/$path" ] || echo "the builder's $path" >"$resources/$path"
done
cp -p "$resources/Rovel.db" "$work/Rovel.db.builder"
sqlite3 "$resources/Rovel.db" "UPDATE flag1 SET type = '1766000000' WHERE name = 'laststart';
  UPDATE flag1 SET type = '150' WHERE name = 'scaleindex';"
rm -rf "$home" && mkdir -p "$home" && chown "$user:" "$home"
install_system || fail "install-system: $(cat "$work/install.log")"
mv -f "$work/Rovel.db.builder" "$resources/Rovel.db"
for path in Cookies hsts-storage.sqlite storage deviceidhashsalts cache getXML4.txt \
  velmora-safe.deb demo-key.state velmora.conf libexec; do
  found=$(find "$bundle" -name "$path" -print -quit)
  [ -z "$found" ] || fail "the system bundle holds $found"
done
shipped=$(sqlite3 "$work/shipped.db" ".read $source_dir/resources/Rovel.sql" ".dump") &&
  [ "$(sqlite3 "$bundle/Resources/Rovel.db" .dump)" = "$shipped" ] &&
  pass "the system bundle's settings database holds the shipped rows" ||
  fail "the system bundle's settings database is not the shipped one"
for file in bin/Velmora lib/libvelmora_engine.so lib/webext/Velmora_Helper_renderer.so \
  Resources/res.pak Resources/MainMenu.ui Resources/res/js/jquery.min.js \
  Resources/uninstall_safe.pkg; do
  [ -s "$bundle/$file" ] || fail "the system bundle lacks $file"
done
odd=$(find "$bundle" \( ! -user root -o -perm /022 -o ! -perm -444 \) -printf '%p %u %m\n')
[ -z "$odd" ] && pass "the system bundle is root's, readable by all, writable by none else" ||
  fail "not root's alone or not readable: $odd"
leftover=$(find "$work/opt" -mindepth 1 -maxdepth 1 ! -name velmora)
[ -z "$leftover" ] || fail "install-system left $leftover"

# 3. A target that is no Velmora bundle is left as it is.
mkdir -p "$work/other" && echo data >"$work/other/file"
VELMORA_SYSTEM_ROOT="$work/root" VELMORA_POLKIT_ACTIONS="$work/actions" \
  "$source_dir/script/install-system" --bundle "$work/other" "$build" >"$work/install.log" 2>&1 &&
  fail "install-system replaced a folder that was no bundle"
[ "$(ls -A "$work/other")" = file ] || fail "the folder that was no bundle was changed"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "PASS: install-system follows no link of the user's and installs only what the build ships"
exit 0
