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
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@" || status=$?
WINEPREFIX=$HARBEX_WINEPREFIX wineserver -k 2>/dev/null || true
exit $status
