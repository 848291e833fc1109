#!/bin/sh
# Installs the build into a temporary prefix and runs end-to-end tests
# against the installed programs: the installed pinwex must find its
# adapters (pkzip) on its own.
set -eu
cd "$(dirname "$0")/.."
prefix=$(mktemp -d /tmp/pwx-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install build --prefix "$prefix" >/dev/null
for f in bin/pinwex bin/pwxsetup libexec/pinwex/pkzip libexec/pinwex/dsz \
         share/man/man1/pinwex.1 share/man/man1/pwxsetup.1; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
PINWEX_TEST_BIN_DIR="$prefix/bin" build/tests/stamper_tests \
  --gtest_filter='ArchiveNode.*:Pinwex.*' --gtest_brief=1
echo "installed programs pass"
