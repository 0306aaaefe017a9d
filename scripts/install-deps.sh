#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Idempotent: asks apt only when something is missing, and runs `apt-get update`
# only then. Run as root or with sudo on Debian 12.
#   --bench  also what the benchmarks compare against (OpenCV's image processing)
#   --fuzz   also clang and its runtime, whose libFuzzer and sanitizers the fuzz targets use
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libglew-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  libgtest-dev libbenchmark-dev libpng-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  liblo-dev
)

case "${1:-}" in
--bench) packages+=(libopencv-imgproc-dev) ;;
# Debian 12's clang is 14; libFuzzer and the sanitizer runtimes come in its compiler-rt package.
--fuzz) packages+=(clang libclang-rt-14-dev) ;;
esac

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=sudo
  else
    echo "install-deps: missing packages (${missing[*]}); run as root or install sudo" >&2
    exit 1
  fi
else
  SUDO=
fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
