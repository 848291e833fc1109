#!/bin/sh
# pinwex and DSZ as a door, for BBS programs that write door32.sys or
# DOOR.SYS:
#
#   door32.sh DROPFILE PINWEX.CFG [FILE...]
#
# Run it in the node's folder (where pinwex reads PCBOARD.SYS and
# PCBDSZ.LST and writes PINWEX.LST), with your DOSDRIVE_<L> variables set.
# DROPFILE is door32.sys or DOOR.SYS (by its name, in either case; a name
# that is not there is looked up in the other case). FILE arguments, when
# given, become the download list PCBDSZ.LST; without them the PCBDSZ.LST
# in the folder is sent.
#
# From door32.sys it takes the handle (line 2), the speed (line 3), the BBS
# program (line 4), the emulation (line 10: 1 to 4 mean ANSI) and the node
# (line 11); from DOOR.SYS the port (line 1, COM0: is a local session), the
# speed (line 2), the node (line 4) and the graphics (line 20, GR is ANSI).
#
# The caller's line, whatever line 1 says (BBS programs disagree on it):
# standard input when it is a terminal; else the handle of line 2 when it
# is an open socket (or terminal); else standard input and output, unless
# the drop file says local and standard input is no socket, then nothing is
# sent. A socket carries raw telnet (DOSCOM1=fd:K,telnet) unless line 4
# names Synchronet, which hands its doors decoded sockets; the sysop's
# PINWEX_DOOR_TELNET=yes or no decides instead.
#
# Holding the node's lock, it writes the caller's graphics flag into
# PCBOARD.SYS (byte 11: a new file renamed over a regular one, or a new
# 128-byte file; a link, FIFO or file with a second name is left alone),
# points COM1 at the line and runs node-protocol.sh (beside this script)
# with the speed: pinwex, then "DSZ port 1 speed S handshake both sz
# @PINWEX.LST", TEMP cleared afterwards. Exit status: node-protocol.sh's.
#
# When the caller's line is also our standard error, complaints (ours,
# pinwex's, DSZ's) go to the file PINWEX_DOOR_LOG names (default nowhere).
#
# Programs: $PINWEX, else pinwex on PATH; $DSZ, else the DSZ pinwex finds.
set -u
LC_ALL=C
export LC_ALL

say() { printf 'door32.sh: %s\n' "$*" >&2; }
die() {
  say "$*"
  exit 2
}

[ $# -ge 2 ] || die "usage: door32.sh DROPFILE PINWEX.CFG [FILE...]"
drop=$1
cfg=$2
shift 2

# The drop file in either case of its name.
if [ ! -e "$drop" ]; then
  other=$(find "$(dirname "$drop")/" -maxdepth 1 -type f -iname "$(basename "$drop")" | head -n 1)
  [ -z "$other" ] || drop=$other
fi
[ -f "$drop" ] && [ -r "$drop" ] || die "cannot read $drop"

# Line N of the drop file without blanks or the CR of a DOS line end.
field() { sed -n "${1}p" "$drop" | tr -d ' \t\r'; }

local_session=no
handle=
case $(basename "$drop" | tr '[:upper:]' '[:lower:]') in
  door.sys)
    case $(field 1 | tr '[:lower:]' '[:upper:]') in COM0 | COM0:) local_session=yes ;; esac
    speed=$(field 2)
    node=$(field 4)
    program=
    case $(field 20 | tr '[:lower:]' '[:upper:]') in GR) flag=Y ;; *) flag=N ;; esac
    ;;
  *)
    [ "$(field 1)" = 0 ] && local_session=maybe
    handle=$(field 2)
    speed=$(field 3)
    program=$(sed -n 4p "$drop")
    node=$(field 11)
    case $(field 10) in 1 | 2 | 3 | 4) flag=Y ;; *) flag=N ;; esac
    ;;
esac
case $node in '' | *[!0-9]*) die "$drop does not give a node number: '$node'" ;; esac
case $speed in *[!0-9]*) speed= ;; esac

pinwex=${PINWEX:-pinwex}
command -v "$pinwex" >/dev/null 2>&1 || die "pinwex is not on PATH: set PINWEX"
# The node's lock before anything of the node's folder is touched.
if [ "${PINWEX_HELD_NODE:-}" != "$node" ] || [ -z "${PINWEX_NODE_LOCK:-}" ]; then
  PINWEX_HELD_NODE=$node
  export PINWEX_HELD_NODE
  exec "$pinwex" --hold-node "$cfg" "$node" /bin/sh "$0" "$drop" "$cfg" "$@"
fi

is_socket() { [ -S "/dev/fd/$1" ]; }
telnet=
case ${PINWEX_DOOR_TELNET:-} in
  [Yy]*) telnet=,telnet ;;
  [Nn]*) ;;
  *) printf '%s' "$program" | grep -qi synchronet || telnet=,telnet ;;
esac
valid_handle=no
case $handle in '' | *[!0-9]*) ;; *) valid_handle=yes ;; esac

if [ "$local_session" = yes ]; then
  line=
elif [ -t 0 ]; then
  line=fd:0
elif [ "$valid_handle" = yes ] && is_socket "$handle"; then
  line=fd:$handle$telnet
elif [ "$valid_handle" = yes ] && [ -t "$handle" ]; then
  line=fd:$handle
elif is_socket 0; then
  line=fd:0$telnet
elif [ "$local_session" = maybe ]; then
  line=
else
  line=fd:0
fi

if [ -n "$line" ]; then
  port=1
  DOSCOM1=$line
  export DOSCOM1
  # The caller's line as our standard error too (a socket or terminal on
  # 0, 1 and 2): complaints go to the sysop's log instead.
  fd=${line#fd:}
  fd=${fd%,telnet}
  # (Both descriptors are open: the line was chosen as open, and stat's
  # own complaints would go to descriptor 2 itself.)
  if [ "$(stat -L -c '%d:%i' /dev/fd/2)" = "$(stat -L -c '%d:%i' "/dev/fd/$fd")" ]; then
    log=${PINWEX_DOOR_LOG:-/dev/null}
    (: >>"$log") 2>/dev/null || log=/dev/null # a failed redirection would end the door
    exec 2>>"$log"
  fi
else
  port=0 # a local session: no caller line, nothing to send over it
fi

# Every name of this folder equal to $1 in any case.
names() { find . -maxdepth 1 -iname "$1" | sed 's|^\./||'; }

# The graphics flag at offset 11 of PCBOARD.SYS, written into a new file
# that is renamed over the old name: a link is never written through, and
# nothing waits on a FIFO.
sys=$(names pcboard.sys | head -n 1)
tmp=$(mktemp ./.pcboard.XXXXXX) || die "cannot write in $(pwd)"
if [ -z "$sys" ]; then
  sys=PCBOARD.SYS
  dd if=/dev/zero bs=128 count=1 2>/dev/null | tr '\000' ' ' >"$tmp"
elif [ -f "$sys" ] && [ ! -L "$sys" ] && [ "$(stat -c %h "$sys")" = 1 ]; then
  cat "$sys" >"$tmp"
else
  say "$sys is not a regular file with one name: its graphics flag is left as it is"
  sys=
fi
if [ -n "$sys" ]; then
  if printf '%s' "$flag" | dd of="$tmp" bs=1 seek=11 count=1 conv=notrunc 2>/dev/null &&
    chmod 0644 "$tmp" && mv -f "$tmp" "$sys"; then
    :
  else
    rm -f "$tmp"
    die "cannot write the graphics flag into $sys"
  fi
else
  rm -f "$tmp"
fi

if [ $# -gt 0 ]; then
  tmp=$(mktemp ./.pcbdsz.XXXXXX) || die "cannot write in $(pwd)"
  for f in "$@"; do printf '%s\r\n' "$f"; done >"$tmp"
  # One list only: a copy in another case (a caller's upload) goes.
  names pcbdsz.lst | while IFS= read -r old; do rm -f "./$old"; done
  chmod 0644 "$tmp" && mv -f "$tmp" PCBDSZ.LST || {
    rm -f "$tmp"
    die "cannot write PCBDSZ.LST"
  }
fi
[ -n "$(names pcbdsz.lst)" ] || die "no PCBDSZ.LST here and no files named"

exec /bin/sh "$(dirname "$0")/node-protocol.sh" "$node" "$port" "$cfg" $speed
