#!/usr/bin/env bash
# Builds everything and runs every test under Wine (in the build folder's own prefix) and Xvfb.
# Extra arguments go to ctest, e.g.  bash scripts/test.sh -R foundation
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
BUILD_DIR=$build bash "$root/scripts/build.sh"

export HARBEX_WINEPREFIX=$build/wineprefix WINEDEBUG=-all
# Boot the prefix once before the tests run side by side.
"$root/scripts/wine-run" --boot
# One Wine session for the whole run, begun on the test display by a program whose output goes nowhere: Wine's
# helper processes (services, the desktop) inherit the output of the program that starts them, and ctest would
# otherwise wait for them at the end of whichever test happened to start them.
run_tests() {
  export WINEPREFIX=$HARBEX_WINEPREFIX
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1
  local status=0
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@" || status=$?
  wineserver -k 2>/dev/null || true
  return $status
}
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$(declare -f run_tests); build='$build'; run_tests \"\$@\"" run_tests "$@" || status=$?
WINEPREFIX=$HARBEX_WINEPREFIX wineserver -k 2>/dev/null || true
exit $status
