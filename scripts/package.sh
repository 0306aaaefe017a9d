#!/usr/bin/env bash
# make package: one zip per platform in dist/, named with the version, each holding the
# module (without its debugging sections), INSTALL.txt (that platform's part of the README's
# "Installing in a host", as plain text), the user guide (the README up to "Building from
# source", with its pictures), the licence and THIRD-PARTY-NOTICES.txt.
#   package.sh VERSION LINUX_MODULE WINDOWS_MODULE WINDOWS_DEPS
set -euo pipefail
cd "$(dirname "$0")/.."
version=${1:?usage: package.sh VERSION LINUX_MODULE WINDOWS_MODULE WINDOWS_DEPS}
linux_module=$2
windows_module=$3
windows_deps=$4

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

# One platform's subsection of "## Installing in a host", as plain text: a title line in
# place of the headings, code marks dropped, and a pointer to the guide.
install_text() { # platform heading (Linux or Windows), platform name for the title
  local heading=$1 title=$2
  {
    echo "Quor Vantile $version for $title: installing"
    echo
    awk -v heading="### $heading" '
      /^## Installing in a host$/ { section = 1; next }
      section && /^## / { exit }
      section && $0 == heading { on = 1; next }
      on && /^### / { exit }
      on { print }
    ' README.md | sed -e 's/`//g' -e '1{/^$/d}'
    echo
    echo "USER-GUIDE.md tells what every parameter does, with pictures (docs/), how to send the"
    echo "tracks to other software and how to find what slows a show. The licence is in LICENSE."
  } | cat -s >"$staging/INSTALL-$heading.txt"
  if [[ $(wc -l <"$staging/INSTALL-$heading.txt") -lt 8 ]]; then
    echo "package: README.md has no \"### $heading\" under \"## Installing in a host\"" >&2
    exit 1
  fi
}
install_text Linux "Linux (x86-64)"
install_text Windows "Windows (64-bit)"

# The user's part of the README, and the pictures it shows.
awk '/^## Building from source and testing$/ {exit} {print}' README.md >"$staging/USER-GUIDE.md"
if ! grep -q '^## Parameter guide$' "$staging/USER-GUIDE.md"; then
  echo "package: README.md has no \"## Parameter guide\" before \"Building from source\"" >&2
  exit 1
fi

mkdir -p dist
make_zip() { # platform, install text, then the other files of the zip
  local platform=$1 install=$2
  shift 2
  local name="QuorVantile-$version-$platform"
  local folder="$staging/$name"
  mkdir -p "$folder"
  cp "$@" "$staging/USER-GUIDE.md" LICENSE "$folder/"
  cp "$install" "$folder/INSTALL.txt"
  cp -r docs "$folder/docs"
  rm -f "dist/$name.zip"
  (cd "$staging" && zip -q -r -X "$OLDPWD/dist/$name.zip" "$name")
  echo "package: dist/$name.zip"
}

strip --strip-debug -o "$staging/QuorVantile.so" "$linux_module"
mkdir -p "$staging/linux"
{
  echo "Code of others inside QuorVantile.so, and the licences it comes under."
  echo
  echo "== GLEW, the OpenGL Extension Wrangler Library (Debian's libGLEW.a and its copyright file) =="
  echo
  cat /usr/share/doc/libglew-dev/copyright
  echo
  echo "At run time it also uses the system's GL libraries (libglvnd), C library (glibc) and"
  echo "C++ runtime (libstdc++), each under its own licence as the system installed it."
} >"$staging/linux/THIRD-PARTY-NOTICES.txt"
make_zip linux-x86_64 "$staging/INSTALL-Linux.txt" "$staging/QuorVantile.so" \
  "$staging/linux/THIRD-PARTY-NOTICES.txt"

x86_64-w64-mingw32-strip --strip-debug -o "$staging/QuorVantile.dll" "$windows_module"
mkdir -p "$staging/windows"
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
} >"$staging/windows/THIRD-PARTY-NOTICES.txt"
make_zip windows-x86_64 "$staging/INSTALL-Windows.txt" "$staging/QuorVantile.dll" \
  "$staging/windows/THIRD-PARTY-NOTICES.txt"
