#!/bin/sh
# A node's batch download protocol, as the BBS starts it when a caller asks
# for a batch download (ZMODEM):
#
#   node-protocol.sh NODE PORT [PINWEX.CFG [SPEED]]
#
# Run it in the node's folder, where the BBS wrote PCBDSZ.LST and
# PCBOARD.SYS. Holding the node's lock from the first file to DSZ's end
# (a second download on the node waits for nothing: it is refused), it
# clears the node's TEMP folder, lets pinwex stamp the files and write
# PINWEX.LST, sends that list with DSZ over COM PORT (PORT 0: a local
# session, nothing is sent), then clears TEMP and removes PINWEX.LST. When
# pinwex cannot do its work the files of PCBDSZ.LST are sent as they lie.
# SPEED, when given, is the speed DSZLOG records. DSZLOG, when the BBS
# sets it, receives one line per file; DOSDRIVE_<L> and DOSCOM<N> map
# drives and ports as for pinwex itself.
#
# Exit status: DSZ's (0 only when every file went through); pinwex's when
# nothing was sent; 3 when another download holds the node; 2 for a wrong
# command line.
#
# Programs: $PINWEX, else pinwex on PATH; $DSZ, else the DSZ pinwex finds
# (`pinwex --program DSZ`: PATH case-blind, then the one installed with it).
# The script reads no setting itself: pinwex answers for PINWEX.CFG.
set -u
LC_ALL=C
export LC_ALL

say() { printf 'node-protocol.sh: %s\n' "$*" >&2; }

if [ $# -lt 2 ]; then
  say "usage: node-protocol.sh NODE PORT [PINWEX.CFG [SPEED]]"
  exit 2
fi
node=$1
port=$2
cfg=${3:-PINWEX.CFG}
speed=${4:-}
pinwex=${PINWEX:-pinwex}
if ! command -v "$pinwex" >/dev/null 2>&1; then
  say "pinwex is not on PATH: set PINWEX"
  exit 2
fi

# The node's lock, for this script and everything it starts; a script
# already under it (a login program's) keeps it.
if [ "${PINWEX_HELD_NODE:-}" != "$node" ] || [ -z "${PINWEX_NODE_LOCK:-}" ]; then
  PINWEX_HELD_NODE=$node
  export PINWEX_HELD_NODE
  exec "$pinwex" --hold-node "$cfg" "$node" /bin/sh "$0" "$@"
fi
# DSZ names the node in the sysop's diagnostics too.
PINWEX_NODE=$node
export PINWEX_NODE

# The TEMP folder as pinwex maps it (it says why when it cannot).
temp=$("$pinwex" --temp-folder "$cfg" "$node") || {
  temp=
  say "the TEMP folder of node $node is not cleared"
}

# The copies of the last download, those in the numbered folders pinwex
# makes for a second file of one name (TEMP1/2/SAME.ZIP) included, and
# those folders once empty; the folder itself and any other folder in it
# stay, and a link is never followed.
clear_temp() {
  if [ -n "$temp" ] && [ -d "$temp" ]; then
    find "$temp/" -mindepth 1 -maxdepth 1 ! -type d -exec rm -f {} +
    for numbered in "$temp"/[0-9]*; do
      case ${numbered##*/} in *[!0-9]*) continue ;; esac
      if [ -d "$numbered" ] && [ ! -L "$numbered" ]; then
        find "$numbered/" -mindepth 1 -maxdepth 1 ! -type d -exec rm -f {} +
        rmdir "$numbered" 2>/dev/null
      fi
    done
  fi
}

# pinwex only appends to PINWEX.LST: every name it may have, in any case,
# goes before a request (one a caller planted too) and after it.
remove_lists() {
  find . -maxdepth 1 -iname pinwex.lst ! -type d -exec rm -f {} +
}

# The one regular file of this folder named $1 in any case; nothing when
# there is none, or more than one.
named() {
  found=$(find . -maxdepth 1 -type f -iname "$1")
  case $found in *"
"*) found= ;; esac
  printf '%s' "${found#./}"
}

trap 'clear_temp; remove_lists; exit 129' HUP
trap 'clear_temp; remove_lists; exit 143' TERM
trap 'clear_temp; remove_lists; exit 130' INT

clear_temp
remove_lists
"$pinwex" "$cfg" "$node" @ "$port"
status=$?
if [ "$port" = 0 ]; then
  clear_temp
  remove_lists
  exit "$status"
fi

sent=$(named pinwex.lst)
if [ "$status" -ne 0 ] || [ -z "$sent" ]; then
  # pinwex could not do its work: the caller still gets the files, as
  # they lie.
  sent=$(named pcbdsz.lst)
  if [ -z "$sent" ]; then
    say "pinwex ended with status $status and there is no one PCBDSZ.LST to send"
    clear_temp
    remove_lists
    exit "$(( status == 0 ? 1 : status ))"
  fi
  say "pinwex ended with status $status; sending $sent unstamped"
fi

dsz=${DSZ:-$("$pinwex" --program DSZ)}
if [ -z "$dsz" ]; then
  say "no DSZ: set DSZ or put it on PATH"
  clear_temp
  remove_lists
  exit 1
fi
set -- port "$port"
[ -z "$speed" ] || set -- "$@" speed "$speed"
"$dsz" "$@" handshake both sz "@$sent"
status=$?
clear_temp
remove_lists
exit "$status"
