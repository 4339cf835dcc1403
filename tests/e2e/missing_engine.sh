#!/usr/bin/env bash
# A copy of the bundle without its engine module exits with status 1 and says why.
source "$(dirname "$0")/e2e_lib.sh" "$1" missing_engine
mkdir -p "$work/bundle"
cp -r "$build/bundle/bin" "$build/bundle/Resources" "$work/bundle/"
status=0
timeout 30 "$work/bundle/bin/Velmora" >"$work/velmora.out" 2>"$work/velmora.err" || status=$?
[ "$status" -ne 124 ] || fail "the program did not end within 30 s"
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"
grep -qxF "Failed to load the CEF framework." "$work/velmora.err" ||
  fail "standard error lacks the loader's message"
echo "PASS"
