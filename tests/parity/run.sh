#!/usr/bin/env bash
# The parity check: the built-in clip through the Linux module and through QuorVantile.dll
# (under Wine), every frame and every bundle compared.
#   run.sh LINUX_FRAME_DUMP WINDOWS_FRAME_DUMP WORK_DIR
set -euo pipefail
linux_dump=$1
windows_dump=$2
work=$3
mkdir -p "$work"
"$linux_dump" --write-clip "$work/clip.frames"
"$linux_dump" "$work/clip.frames" "$work/linux.dump"
"$(dirname "$0")/../../scripts/wine-run.sh" "$windows_dump" "$(winepath -w "$work/clip.frames")" \
  "$(winepath -w "$work/windows.dump")"
"$linux_dump" --compare "$work/linux.dump" "$work/windows.dump"
