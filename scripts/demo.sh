#!/usr/bin/env bash
# Builds the installer and runs its whole road once under Wine and Xvfb: from <build>/demo/install_data, the base
# folder laid out as a user receives it, against the bundled local services serving <build>/served (the signed
# demo setup package and the offers), silently (/S), with the install folder <build>/demo/Torvane and a
# temporary folder of the run's own (<build>/demo-run/temp). Then it tells what happened: the requests, the
# setup's command line and working directory, where the browser stand-in went, the statistics reports, the exit
# code and the status file.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$root/build}")
BUILD_DIR=$build bash "$root/scripts/build.sh"
export HARBEX_WINEPREFIX=$build/wineprefix WINEDEBUG=-all
"$root/scripts/wine-run" --boot

demo=$build/demo
run=$build/demo-run
install=$demo/Torvane
# Nothing of an earlier demo run may steer this one: its status file, its installation, its work files.
rm -rf "$run" "$install" "$demo/StartZidazada.ini" "$demo/kz_setup.exe" "$demo/kz_setup.exe.mark"
mkdir -p "$run/temp"

# Wine's drive Z: is the Unix root.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

status=0
"$root/scripts/with-services" --files "$build/served" --log "$run/services.log" -- \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$root/scripts/wine-run" "$build/bin/harbex_launch.exe" \
    --temp "$(windows_path "$run/temp")" --cwd "$(windows_path "$demo/install_data")" \
    --args "/S /KzPath=\"$(windows_path "$install")\"" --timeout-ms 300000 \
    "$(windows_path "$demo/install_data/Harbex.exe")" >"$run/launch.txt" 2>"$run/launch.err" || status=$?
WINEPREFIX=$HARBEX_WINEPREFIX wineserver -k 2>/dev/null || true

exit_code=$(sed -n 's/^exit_code=//p' "$run/launch.txt" | tr -d '\r')
# Without an exit code the run itself went wrong: show why (Xvfb's own farewell line aside).
[ -n "$exit_code" ] || grep -v '^X connection to' "$run/launch.err" >&2 || true
python3 "$root/scripts/demo-report" --log "$run/services.log" --temp "$run/temp" --demo "$demo" \
  --install "$install" --exit-code "${exit_code:-none ($status)}"
