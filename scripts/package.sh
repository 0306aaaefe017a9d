#!/usr/bin/env bash
# make package: one zip per platform in dist/, named with the version, each holding the
# module (without its debugging sections), INSTALL.txt (the README's "Installing in a host"
# section) and the licence; the Windows zip also the licences of the code the DLL carries.
#   package.sh VERSION LINUX_MODULE WINDOWS_MODULE WINDOWS_DEPS
set -euo pipefail
cd "$(dirname "$0")/.."
version=${1:?usage: package.sh VERSION LINUX_MODULE WINDOWS_MODULE WINDOWS_DEPS}
linux_module=$2
windows_module=$3
windows_deps=$4

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

# The README's section, from its heading to the next one of the same level.
awk '/^## Installing in a host$/ {on = 1} on && /^## / && !/^## Installing in a host$/ {exit}
     on {print}' README.md >"$staging/INSTALL.txt"
if [[ ! -s "$staging/INSTALL.txt" ]]; then
  echo "package: README.md has no \"Installing in a host\" section" >&2
  exit 1
fi

mkdir -p dist
make_zip() { # platform, then the files of the zip
  local platform=$1
  shift
  local name="QuorVantile-$version-$platform"
  local folder="$staging/$name"
  mkdir -p "$folder"
  cp "$@" "$staging/INSTALL.txt" LICENSE "$folder/"
  rm -f "dist/$name.zip"
  (cd "$staging" && zip -q -r -X "$OLDPWD/dist/$name.zip" "$name")
  echo "package: dist/$name.zip"
}

strip --strip-debug -o "$staging/QuorVantile.so" "$linux_module"
make_zip linux-x86_64 "$staging/QuorVantile.so"

x86_64-w64-mingw32-strip --strip-debug -o "$staging/QuorVantile.dll" "$windows_module"
{
  echo "Code of others inside QuorVantile.dll, and the licences it comes under."
  echo
  echo "== GLEW, the OpenGL Extension Wrangler Library, built from Debian's source =="
  echo
  cat "$windows_deps/GLEW-LICENSE.txt"
  echo
  echo "== The mingw-w64 runtime and winpthreads (Debian's copyright file of mingw-w64) =="
  echo
  cat /usr/share/doc/mingw-w64-common/copyright
} >"$staging/THIRD-PARTY-NOTICES.txt"
make_zip windows-x86_64 "$staging/QuorVantile.dll" "$staging/THIRD-PARTY-NOTICES.txt"
