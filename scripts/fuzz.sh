#!/bin/sh
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz, then runs each for a bounded
# time from its seed corpus fuzz/corpus/<target>. Argument: seconds per
# target (default 60). New inputs found go to build-fuzz/corpus/<target>,
# never into the seeds; a failing input is kept as build-fuzz/artifacts/
# <target>-crash-... and the script ends with status 1.
# Re-run one input: build-fuzz/fuzz/<target> /absolute/path/of/input (some
# targets work from a temporary folder of their own, so give absolute paths).
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=$PWD/build-fuzz

cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DPINWEX_FUZZ=ON \
  -DPINWEX_TESTS=OFF -DPINWEX_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target pwx_fuzz

mkdir -p "$dir/artifacts" "$dir/logs"
failed=""
for src in fuzz/*_fuzz.cpp; do
  target=$(basename "$src" .cpp)
  mkdir -p "$dir/corpus/$target"
  log="$dir/logs/$target.log"
  echo "== $target: ${seconds}s"
  if "$dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target-" \
      "$dir/corpus/$target" "$PWD/fuzz/corpus/$target" >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
    grep -E 'cov: [0-9]+' "$log" | tail -n 1 || true
  else
    echo "FAILED: $target (log: $log)"
    tail -n 40 "$log"
    failed="$failed $target"
  fi
done
if [ -n "$failed" ]; then
  echo "fuzz targets failed:$failed"
  exit 1
fi
echo "all fuzz targets ran clean"
