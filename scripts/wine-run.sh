#!/usr/bin/env bash
# Runs a Windows program of the Windows build under Wine: CTest's emulator for it. Quiet Wine,
# and no offer to install .NET or a browser engine into the prefix.
set -euo pipefail
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
exec wine "$@"
