#!/bin/sh
# Runs every benchmark and prints each figure as a ratio against the
# baseline measured in the same run (see bench/). Installs and builds
# what is missing first. Extra arguments go to every benchmark program.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DPINWEX_BENCH=ON -DCMAKE_BUILD_TYPE=Release
for b in build/bench/*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
  echo
done
