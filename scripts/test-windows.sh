#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, inside the virtual X server that xvfb-run gives
# it (Wine's OpenGL needs a display). The Wine prefix lives in the build folder and is made
# on first use.
#   test-windows.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: test-windows.sh BUILD_DIR}" && pwd)
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "test-windows: making a Wine prefix in $WINEPREFIX (once, about 10 s)" >&2
  wineboot --init >/dev/null 2>&1
fi
status=0
(cd "$build" && ctest --output-on-failure -j 2) || status=$?
wineserver -k 2>/dev/null || true
exit "$status"
