#!/bin/sh
# Runs every benchmark and prints each figure as a ratio against the
# baseline measured in the same run (see bench/). Installs and builds
# what is missing first. Extra arguments go to every benchmark program.
# batch_bench runs the built pinwex on whole download lists (about a
# minute); PINWEX_BENCH_PINWEX=/path/to/bin/pinwex measures another build.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build-bench -DPINWEX_BENCH=ON -DPINWEX_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
for b in build-bench/bench/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@" || echo "($(basename "$b") reported a missed target or an error: $?)"
  echo
done
