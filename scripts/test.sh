#!/bin/sh
# Installs what is missing, checks the formatting, builds, and runs every
# test: once in a plain build, once against the installed programs, once
# under AddressSanitizer + UndefinedBehaviorSanitizer, and each fuzz
# target briefly.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

# Formatting first: it takes seconds and fails before any build does.
git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run -Werror

scripts/build.sh build
(cd build && ctest --output-on-failure -j "$jobs")
scripts/check-install.sh

scripts/build.sh build-asan -DPINWEX_SANITIZE=ON -DPINWEX_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")

scripts/fuzz.sh "${PINWEX_FUZZ_SECONDS:-20}"
