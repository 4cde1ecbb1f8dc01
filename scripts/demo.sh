#!/usr/bin/env bash
# Builds the installer and runs it once under Wine against the bundled local services serving <build>/served (the
# signed demo setup package and the offers), from a base folder laid out as a user receives it, with a temporary
# folder of the run's own. Then it tells what happened: the requests, the setup's command line and working
# directory, where the browser stand-in went, the statistics reports, the exit code and the status file.
#
#   demo.sh            the installer with its window, from a copy of <build>/demo with the launch screen on:
#                      - on your display when DISPLAY names one that answers: you install the demo browser with
#                        the mouse and the keyboard, and the report follows when the installer ends;
#                      - else on a virtual display (Xvfb, with a compositing manager), where a user is played:
#                        untick the first offer, Customize, desktop shortcut, a typed folder, Install now, then
#                        "Start browsing"; a picture of each screen is left in <build>/demo-screens.
#   demo.sh --silent   the silent run (/S) from <build>/demo/install_data, with the install folder
#                      <build>/demo/Torvane and the temporary folder <build>/demo-run/temp.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
mode=window
case "${1:-}" in
  "") ;;
  --silent) mode=silent ;;
  *) echo "usage: demo.sh [--silent]" >&2; exit 2 ;;
esac
build=$(realpath -m "${BUILD_DIR:-$root/build}")
BUILD_DIR=$build bash "$root/scripts/build.sh"
export HARBEX_WINEPREFIX=$build/wineprefix WINEDEBUG=-all
"$root/scripts/wine-run" --boot

if [ "$mode" = window ]; then
  run=$build/demo-interactive
  shots=$build/demo-screens
  rm -rf "$run" "$shots"
  mkdir -p "$run"
  driver=(python3 "$root/demo/interactive/user_install.py" --build "$build" --scratch "$run/user")
  status=0
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    "$root/scripts/with-services" --files "$build/served" --log "$run/services.log" -- \
      "${driver[@]}" --by-hand || status=$?
  else
    echo "demo: no display to show the installer on: a user installs on a virtual one, and the pictures of its" \
         "screens go to $shots"
    "$root/scripts/with-services" --files "$build/served" --log "$run/services.log" -- \
      "$root/scripts/with-compositor" "${driver[@]}" --shots "$shots" || status=$?
  fi
  WINEPREFIX=$HARBEX_WINEPREFIX wineserver -k 2>/dev/null || true
  exit $status
fi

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
