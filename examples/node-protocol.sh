#!/bin/sh
# A node's batch download protocol, as the BBS starts it when a caller asks
# for a batch download (ZMODEM):
#
#   node-protocol.sh NODE PORT [PINWEX.CFG]
#
# Run it in the node's folder, where the BBS wrote PCBDSZ.LST and
# PCBOARD.SYS. It clears the node's TEMP folder of the last download's
# copies, lets pinwex stamp the files and write PINWEX.LST, sends that list
# with DSZ over COM PORT, and removes PINWEX.LST afterwards. DSZLOG, when
# the BBS sets it, receives one line per file; the exit status is DSZ's
# (0 only when every file went through). DOSDRIVE_<L> and DOSCOM<N> map
# drives and ports as for pinwex itself.
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 NODE PORT [PINWEX.CFG]" >&2
  exit 2
fi
node=$1
# DSZ names the node in the sysop's diagnostics too.
PINWEX_NODE=$node
export PINWEX_NODE
port=$2
cfg=${3:-PINWEX.CFG}

# DSZ: one on PATH first, as pinwex looks it up; else the adapter installed
# beside pinwex.
dsz=$(command -v DSZ || command -v dsz || true)
if [ -z "$dsz" ]; then
  dsz="$(dirname "$(command -v pinwex)")/../libexec/pinwex/dsz"
fi

# The TEMP folder is line 4 of PINWEX.CFG plus the node number, a DOS path:
# its drive letter is mapped by DOSDRIVE_<L>.
temp=$(sed -n '4{s/\r$//;p;q}' "$cfg" 2>/dev/null)
case $temp in
  [A-Za-z]:*)
    letter=$(printf '%s' "$temp" | cut -c1 | tr '[:lower:]' '[:upper:]')
    root=$(eval "printf '%s' \"\${DOSDRIVE_$letter:-}\"")
    temp=$(printf '%s' "$temp" | cut -c3- | tr '\\' '/')
    [ -n "$root" ] && temp="$root/${temp#/}" || temp=
    ;;
esac
if [ -n "$temp" ] && [ -d "$temp$node" ]; then
  # Only the files of the last download; the folder itself stays.
  find "$temp$node" -mindepth 1 -maxdepth 1 -type f -exec rm -f {} +
fi

rm -f PINWEX.LST pinwex.lst
pinwex "$cfg" "$node" @ "$port"
"$dsz" port "$port" handshake both sz @PINWEX.LST
status=$?
rm -f PINWEX.LST pinwex.lst
exit $status
