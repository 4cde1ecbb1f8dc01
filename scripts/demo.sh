#!/usr/bin/env bash
# Builds the installer and runs its main job under Wine and Xvfb, from a demo folder laid out as a user receives
# it (<demo>\install_data\ with inscfg.ini, <demo>\Language\), against the bundled local services.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
BUILD_DIR=$build bash "$root/scripts/build.sh"
export HARBEX_WINEPREFIX=$build/wineprefix WINEDEBUG=-all
"$root/scripts/wine-run" --boot

demo=$build/demo
rm -rf "$demo"
mkdir -p "$demo/install_data" "$demo/Language"
cp "$build"/bin/*.exe "$build"/bin/*.dll "$demo/install_data/" 2>/dev/null || true
cp -r "$root/demo/." "$demo/"

status=0
run_installer() {
  # The installer's base folder is the parent of its current directory.
  (cd "$demo/install_data" && xvfb-run -a -s "-screen 0 1280x1024x24" "$root/scripts/wine-run" "$demo/install_data/Harbex.exe")
}
if [ -x "$root/scripts/with-services" ]; then
  "$root/scripts/with-services" -- bash -c "$(declare -f run_installer); demo='$demo' root='$root' run_installer" || status=$?
else
  run_installer || status=$?
fi
WINEPREFIX=$HARBEX_WINEPREFIX wineserver -k 2>/dev/null || true
echo "Harbex exited with $status; status file:"
cat "$demo/StartZidazada.ini" 2>/dev/null | tr -d '\r' || echo "(none)"
