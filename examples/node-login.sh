#!/bin/sh
# The part of a login node that ssh-node.sh and telnet-node.sh share:
#
#   node-login.sh SETTINGS
#
# With the caller on standard input and output (the terminal sshd or
# telnetd made), it takes the first free node of 1..PINWEX_NODES under the
# node lock (every node busy: the caller is told so and it ends), lays the
# node's folder PINWEX_NODE_FOLDERS/N (PCBOARD.SYS with the caller's
# graphics flag, PCBDSZ.LST with the files asked for), and runs
# node-protocol.sh on COM1 = the caller's terminal (DOSCOM1=fd:0) with
# DSZLOG in the node's folder.
#
# The files asked for: the words of SSH_ORIGINAL_COMMAND (what the caller
# gave ssh), else a line the caller types. Only DOS paths on the drives
# PINWEX_CALLER_DRIVES lists are taken; anything else is refused, so no
# caller can name a host file.
#
# SETTINGS is a sh file of variables (examples/nodes.conf): PINWEX_CFG,
# PINWEX_NODES, PINWEX_NODE_FOLDERS, PINWEX_CALLER_DRIVES, the DOSDRIVE_<L>
# variables, and optionally PINWEX_DIAGNOSTICS, PINWEX_NODE_LOG (where
# complaints go instead of the caller's terminal), PINWEX, DSZ, PATH.
set -u
LC_ALL=C
export LC_ALL

settings=${1:-}
if [ -z "$settings" ] || [ ! -r "$settings" ]; then
  printf 'node-login.sh: cannot read the settings "%s"\r\n' "$settings" >&2
  exit 2
fi
set -a
. "$settings"
set +a
here=$(dirname "$0")
pinwex=${PINWEX:-pinwex}

# The first free node, held by everything below until the call ends.
if [ "${PINWEX_HELD_NODE:-}" != login ] || [ -z "${PINWEX_NODE_LOCK:-}" ]; then
  PINWEX_HELD_NODE=login
  export PINWEX_HELD_NODE
  exec "$pinwex" --hold-node "$PINWEX_CFG" "1-${PINWEX_NODES:-1}" /bin/sh "$0" "$@"
fi
node=$PINWEX_NODE
PINWEX_HELD_NODE=$node

# The caller's request: one word per file.
if [ -n "${SSH_ORIGINAL_COMMAND:-}" ]; then
  request=$SSH_ORIGINAL_COMMAND
else
  printf 'Node %s. Files to download (separated by blanks): ' "$node"
  IFS= read -r request || request=
  request=$(printf '%s' "$request" | tr -d '\r')
fi

# Complaints of the node's programs go to the sysop, not the caller (and
# nowhere when the log cannot be written: a failed redirection would end
# the call).
log=${PINWEX_NODE_LOG:-/dev/null}
(: >>"$log") 2>/dev/null || log=/dev/null
exec 2>>"$log"

# From here the terminal passes every byte both ways (the node writes its
# own CR LF), until it is put back as found at the end.
saved=$(stty -g 2>/dev/null) || saved=
if [ -n "$saved" ]; then
  trap 'stty "$saved"' EXIT
  stty raw -echo
fi

dir=${PINWEX_NODE_FOLDERS:?}/$node
mkdir -p "$dir" && cd "$dir" || exit 2

drives=$(printf '%s' "${PINWEX_CALLER_DRIVES:-}" | tr '[:lower:]' '[:upper:]')
tmp=$(mktemp ./.pcbdsz.XXXXXX) || exit 2
count=0
set -f
for name in $request; do
  letter=$(printf '%s' "$name" | cut -c1 | tr '[:lower:]' '[:upper:]')
  case $name in
    [A-Za-z]:\\*)
      case $drives in
        *"$letter"*)
          printf '%s\r\n' "$name" >>"$tmp"
          count=$((count + 1))
          continue
          ;;
      esac
      ;;
  esac
  printf 'Not offered here: %s\r\n' "$name"
done
set +f
if [ "$count" = 0 ]; then
  rm -f "$tmp"
  printf 'Nothing to send.\r\n'
  exit 1
fi
find . -maxdepth 1 -iname pcbdsz.lst -exec rm -f {} +
mv -f "$tmp" PCBDSZ.LST || exit 2

# PCBOARD.SYS: PCBoard's 128 bytes, blanks but the graphics flag (byte
# 11): colours unless the caller's terminal says it has none.
case ${TERM:-dumb} in dumb | unknown | '') flag=N ;; *) flag=Y ;; esac
tmp=$(mktemp ./.pcboard.XXXXXX) || exit 2
printf '%-11s%s%-116s' '' "$flag" '' >"$tmp"
find . -maxdepth 1 -iname pcboard.sys -exec rm -f {} +
mv -f "$tmp" PCBOARD.SYS || exit 2

DOSCOM1=fd:0
DSZLOG=$dir/DSZLOG
export DOSCOM1 DSZLOG PINWEX_HELD_NODE
/bin/sh "$here/node-protocol.sh" "$node" 1 "$PINWEX_CFG"
