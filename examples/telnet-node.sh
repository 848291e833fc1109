#!/bin/sh
# A telnet node: inetutils telnetd runs this instead of login for every
# caller (telnetd -E, from inetd), on the terminal it made for the call:
#
#   telnet stream tcp nowait root /usr/sbin/tcpd /usr/sbin/telnetd -E "/usr/share/doc/pinwex/examples/telnet-node.sh /etc/pinwex/nodes.conf"
#
# telnetd runs as root: the node itself runs as PINWEX_NODE_USER of the
# settings (setpriv drops to it). The caller types the files to download
# and receives them by ZMODEM, with a client in binary mode.
# See node-login.sh for what is done and examples/nodes.conf for SETTINGS.
set -u
settings=${1:-}
here=$(dirname "$0")
user=$(sed -n 's/^PINWEX_NODE_USER=\([A-Za-z0-9_.-]*\).*/\1/p' "$settings" 2>/dev/null | tail -n 1)
if [ "$(id -u)" = 0 ] && [ -n "$user" ]; then
  exec setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --init-groups \
    /bin/sh "$here/node-login.sh" "$settings"
fi
exec /bin/sh "$here/node-login.sh" "$settings"
