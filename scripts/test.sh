#!/bin/sh
# Installs what is missing, checks the formatting, builds, and runs every
# test: once in a plain build; the end-to-end tests once more against the
# installed programs (cmake --install into a prefix, then the Debian
# package built with cpack, installed with apt-get, listed by dpkg and
# removed); once under AddressSanitizer + UndefinedBehaviorSanitizer; each
# fuzz target briefly.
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
