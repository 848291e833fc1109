#!/bin/sh
# An SSH node: sshd runs this for every caller of the node account, on the
# terminal it made for the call (the caller connects with `ssh -t`):
#
#   Match User bbs
#       ForceCommand /usr/share/doc/pinwex/examples/ssh-node.sh /etc/pinwex/nodes.conf
#
# The caller names the files after the host:
#
#   ssh -t bbs@bbs.example.org 'L:\UTIL\PKZ204G.ZIP L:\GIFS\LOGO.GIF'
#
# and receives them by ZMODEM (rz). The node runs as the account's user.
# See node-login.sh for what is done and examples/nodes.conf for SETTINGS.
exec /bin/sh "$(dirname "$0")/node-login.sh" "$@"
