#!/bin/sh
# Runs the end-to-end tests against installed programs, twice: installed
# by cmake into a temporary prefix (the installed pinwex must find its
# adapters on its own), and installed from the Debian package as a sysop
# installs it (apt-get install ./pinwex_*.deb), whose files dpkg must list
# and which is removed again at the end.
set -eu
cd "$(dirname "$0")/.."

# The end-to-end tests (ctest label e2e), run against the programs in $1.
e2e() {
  PINWEX_TEST_BIN_DIR="$1" ctest --test-dir build -L '^e2e$' -j2 --output-on-failure ||
    { echo "end-to-end tests fail against $1"; exit 1; }
}

prefix=$(mktemp -d /tmp/pwx-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
# Open to all as /usr is: a telnet node's test runs the programs as nobody.
chmod 755 "$prefix"
cmake --install build --prefix "$prefix" >/dev/null
for f in bin/pinwex bin/pwxsetup bin/gifcom libexec/pinwex/pkzip libexec/pinwex/dsz \
         share/man/man1/pinwex.1.gz share/man/man1/pwxsetup.1.gz share/man/man1/gifcom.1.gz \
         share/man/man1/pinwex-dsz.1.gz share/man/man1/pinwex-pkzip.1.gz \
         share/doc/pinwex/copyright share/doc/pinwex/changelog.gz \
         share/doc/pinwex/examples/PINWEX.CFG share/doc/pinwex/examples/node-protocol.sh \
         share/doc/pinwex/examples/door32.sh share/doc/pinwex/examples/node-login.sh \
         share/doc/pinwex/examples/ssh-node.sh share/doc/pinwex/examples/telnet-node.sh \
         share/doc/pinwex/examples/nodes.conf; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
e2e "$prefix/bin"
echo "programs installed into a prefix pass"

# The package, as CI and a sysop build it: only what it holds, then
# lintian, which must report no error and no warning.
deb=$(scripts/package.sh build-package)
lintian --fail-on error,warning "$deb" || { echo "lintian is not clean: $deb"; exit 1; }
set -- build-package/pinwex_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "no single package built: $*"; exit 1; }
deb=$1
version=$(sed -n 's/^project(pinwex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "pinwex_${version}_${arch}.deb" ] || {
  echo "package named $(basename "$deb"), want pinwex_${version}_${arch}.deb"; exit 1; }
dpkg-deb --field "$deb" Depends | grep -q lrzsz || { echo "lrzsz not a dependency"; exit 1; }
dpkg-deb --field "$deb" Recommends | grep -q arj || { echo "arj not recommended"; exit 1; }

if dpkg -s pinwex >/dev/null 2>&1; then
  echo "pinwex is installed already: not touching it"; exit 1
fi
remove() { apt-get remove -y pinwex >/dev/null 2>&1 || dpkg -r pinwex >/dev/null 2>&1 || true; }
trap 'rm -rf "$prefix"; remove' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y "./$deb" >/dev/null

listed=$(dpkg -L pinwex)
for f in /usr/bin/pinwex /usr/bin/pwxsetup /usr/bin/gifcom /usr/libexec/pinwex/pkzip \
         /usr/libexec/pinwex/dsz /usr/share/man/man1/pinwex.1.gz /usr/share/man/man1/pwxsetup.1.gz \
         /usr/share/man/man1/gifcom.1.gz /usr/share/man/man1/pinwex-dsz.1.gz \
         /usr/share/man/man1/pinwex-pkzip.1.gz /usr/share/doc/pinwex/copyright \
         /usr/share/doc/pinwex/examples/PINWEX.CFG; do
  echo "$listed" | grep -qx "$f" || { echo "dpkg -L pinwex does not list $f"; exit 1; }
done
e2e /usr/bin
/usr/bin/pinwex --version | grep -qx "pinwex $version"

apt-get remove -y pinwex >/dev/null
trap 'rm -rf "$prefix"' EXIT
! dpkg -s pinwex >/dev/null 2>&1 && [ ! -e /usr/bin/pinwex ] || { echo "package not removed"; exit 1; }
echo "package built, installed, tested and removed: $(basename "$deb")"
