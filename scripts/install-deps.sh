#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Idempotent: asks apt only when something is missing (or the project's deb-src entry is new),
# and runs `apt-get update` only then. Run as root or with sudo on Debian 12.
#   --bench  also what the benchmarks compare against (OpenCV's image processing and its MOG2
#            background subtraction) and the footage the tracking benchmark scores (vtest.avi,
#            people walking, from OpenCV's documentation package)
#   --fuzz   also clang and its runtime, whose libFuzzer and sanitizers the fuzz targets use
#   --windows  also the mingw-w64 cross compiler, Wine with a virtual X server to run what it
#              builds, zip, and the deb-src entry of scripts/apt/ through which the Windows
#              build fetches Debian's source of GLEW
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libglew-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  libgtest-dev libbenchmark-dev libpng-dev
  libavformat-dev libavdevice-dev libavcodec-dev libswscale-dev libavutil-dev
  liblo-dev
  # qv-render --live: its window, and the virtual X server, key sender and screenshot tool
  # (xwd, in x11-apps) its tests drive it with.
  libglfw3-dev libx11-dev xvfb xauth xdotool x11-apps
)

case "${1:-}" in
--bench) packages+=(libopencv-imgproc-dev libopencv-video-dev opencv-doc) ;;
# Debian 12's clang is 14; libFuzzer and the sanitizer runtimes come in its compiler-rt package.
--fuzz) packages+=(clang libclang-rt-14-dev) ;;
# wine64's own binary is not on the PATH: programs are run through the `wine` wrapper.
--windows) packages+=(g++-mingw-w64-x86-64 wine wine64 zip dpkg-dev) ;;
esac

as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "install-deps: '$*' needs root; run as root or install sudo" >&2
    exit 1
  fi
}

source_list=/etc/apt/sources.list.d/quor-vantile-src.sources
need_update=
if [[ "${1:-}" == --windows ]] && ! cmp -s scripts/apt/quor-vantile-src.sources "$source_list"; then
  as_root install -m 644 scripts/apt/quor-vantile-src.sources "$source_list"
  need_update=1
fi

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

export DEBIAN_FRONTEND=noninteractive
if ((${#missing[@]} > 0)); then
  echo "install-deps: installing ${missing[*]}" >&2
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
elif [[ -n "$need_update" ]]; then
  as_root apt-get update -qq
fi
