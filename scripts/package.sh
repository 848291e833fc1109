#!/bin/sh
# Builds the Debian package and nothing else: the programs, adapters and
# tools the package holds, in a Release build of their own (no tests, no
# benchmarks), then `cpack -G DEB`. Prints the package's path.
#
#   scripts/package.sh [BUILD_FOLDER]     (default: build-package)
set -eu
cd "$(dirname "$0")/.."
dir=${1:-build-package}
launcher=
command -v ccache >/dev/null && launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPINWEX_TESTS=OFF -DPINWEX_BENCH=OFF \
  -DPINWEX_FUZZ=OFF $launcher >/dev/null
cmake --build "$dir" >/dev/null
rm -f "$dir"/pinwex_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/pinwex_*.deb
