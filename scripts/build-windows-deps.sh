#!/usr/bin/env bash
# Builds what the Windows build links and mingw-w64 has no Debian package of: GLEW, static,
# compiled from Debian's own source package (fetched through the deb-src entry that
# install-deps.sh --windows adds; apt checks it against the archive's signed index).
#   build-windows-deps.sh PREFIX   leaves PREFIX/include/GL/*.h and PREFIX/lib/libglew32.a
# Does nothing when PREFIX already holds them.
set -euo pipefail
prefix=${1:?usage: build-windows-deps.sh PREFIX}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
[[ -f "$prefix/lib/libglew32.a" && -f "$prefix/include/GL/glew.h" ]] && exit 0

work="$prefix/src"
rm -rf "$work"
mkdir -p "$work" "$prefix/lib" "$prefix/include/GL"
cd "$work"
echo "windows-deps: fetching Debian's glew source" >&2
apt-get source -qq --download-only glew >/dev/null
dpkg-source -x glew_*.dsc glew >/dev/null 2>&1

echo "windows-deps: building GLEW for mingw-w64" >&2
x86_64-w64-mingw32-gcc -O2 -DGLEW_STATIC -DGLEW_NO_GLU -Iglew/include -c glew/src/glew.c \
  -o glew.o
x86_64-w64-mingw32-ar rcs "$prefix/lib/libglew32.a" glew.o
cp glew/include/GL/glew.h glew/include/GL/wglew.h "$prefix/include/GL/"
cp glew/LICENSE.txt "$prefix/GLEW-LICENSE.txt"
