#!/bin/sh
# pinwex and DSZ as a door, for BBS programs that write door32.sys and hand
# the door the caller's socket or serial port as an open descriptor.
#
#   door32.sh DOOR32.SYS PINWEX.CFG [FILE...]
#
# Run it in the node's folder (where pinwex reads PCBOARD.SYS and
# PCBDSZ.LST and writes PINWEX.LST), with your DOSDRIVE_<L> variables set.
# FILE arguments, when given, become the download list PCBDSZ.LST;
# without them the PCBDSZ.LST in the folder is sent.
#
# From door32.sys it takes the handle (line 2), the emulation (line 10:
# 1 to 4 mean ANSI, so the caller gets colours) and the node number (line
# 11). It writes the caller's graphics flag into PCBOARD.SYS (byte 11,
# creating the file when there is none), points COM1 at the handle, runs
# pinwex and then "DSZ port 1 sz @PINWEX.LST" on the same handle. Its exit
# status is DSZ's: 0 when every file went through.
#
# Where the node's status screen goes is PINWEX_SCREEN's business: on a
# door it is never drawn on the caller's line.
#
# Programs: $PINWEX, else pinwex on PATH; $DSZ, else DSZ or dsz on PATH,
# else the DSZ installed with pinwex (libexec/pinwex beside its bin).
set -u
LC_ALL=C
export LC_ALL

say() { printf 'door32.sh: %s\n' "$*" >&2; }
die() {
  say "$*"
  exit 2
}

[ $# -ge 2 ] || die "usage: door32.sh DOOR32.SYS PINWEX.CFG [FILE...]"
drop=$1
cfg=$2
shift 2
[ -r "$drop" ] || die "cannot read $drop"

# Line N of door32.sys without blanks or the CR of a DOS line end.
field() { sed -n "${1}p" "$drop" | tr -d ' \t\r'; }

kind=$(field 1)
handle=$(field 2)
emulation=$(field 10)
node=$(field 11)
case $node in '' | *[!0-9]*) die "line 11 of $drop is not a node number: '$node'" ;; esac
PINWEX_NODE=$node # DSZ names the node in the sysop's diagnostics too
export PINWEX_NODE
case $emulation in 1 | 2 | 3 | 4) flag=Y ;; *) flag=N ;; esac
if [ "$kind" = 0 ]; then
  port=0 # a local session: no caller line, nothing to send over it
else
  case $handle in '' | *[!0-9]*) die "line 2 of $drop is not a handle: '$handle'" ;; esac
  port=1
  DOSCOM1=fd:$handle
  export DOSCOM1
  # On the door's own terminal the caller's line is our standard error
  # too: complaints (ours, pinwex's, DSZ's) go to the sysop's log instead.
  case $handle in 0 | 1 | 2)
    if [ -t 2 ] && [ -t "$handle" ]; then exec 2>>"${PINWEX_DOOR_LOG:-/dev/null}"; fi
    ;;
  esac
fi

# The name a file of this folder has, found as pinwex finds it: the exact
# name first, else the first name equal to it without regard to case.
existing() {
  if [ -e "$1" ]; then
    printf '%s\n' "$1"
    return
  fi
  want=$(printf '%s' "$1" | tr '[:upper:]' '[:lower:]')
  for f in *; do
    if [ "$(printf '%s' "$f" | tr '[:upper:]' '[:lower:]')" = "$want" ]; then
      printf '%s\n' "$f"
      return
    fi
  done
}

# The graphics flag at offset 11 of PCBOARD.SYS. A missing file is made
# the size of PCBoard's own (128 bytes, blanks); a present one keeps every
# other byte.
sys=$(existing pcboard.sys)
if [ -z "$sys" ]; then
  sys=PCBOARD.SYS
  dd if=/dev/zero bs=128 count=1 2>/dev/null | tr '\000' ' ' >"$sys" || die "cannot create $sys"
fi
printf '%s' "$flag" | dd of="$sys" bs=1 seek=11 count=1 conv=notrunc 2>/dev/null ||
  die "cannot write the graphics flag into $sys"

list=$(existing pcbdsz.lst)
if [ $# -gt 0 ]; then
  list=${list:-PCBDSZ.LST}
  : >"$list" || die "cannot write $list"
  for f in "$@"; do printf '%s\r\n' "$f" >>"$list"; done
fi
[ -n "$list" ] || die "no PCBDSZ.LST here and no files named"

# pinwex only appends to PINWEX.LST: this request starts a new one.
old=$(existing pinwex.lst)
[ -z "$old" ] || rm -f "$old"

pinwex=${PINWEX:-$(command -v pinwex)} || die "pinwex is not on PATH"
"$pinwex" "$cfg" "$node" @ "$port"
status=$?
[ "$port" != 0 ] || exit "$status"

sent=$(existing pinwex.lst)
if [ "$status" -ne 0 ] || [ -z "$sent" ]; then
  # pinwex could not do its work: the caller still gets the files, as
  # they lie.
  say "pinwex ended with status $status; sending $list unstamped"
  sent=$list
fi

if [ -n "${DSZ:-}" ]; then
  dsz=$DSZ
elif command -v DSZ >/dev/null 2>&1; then
  dsz=$(command -v DSZ)
elif command -v dsz >/dev/null 2>&1; then
  dsz=$(command -v dsz)
else
  dsz=$(dirname "$pinwex")/../libexec/pinwex/dsz
fi
[ -x "$dsz" ] || die "no DSZ: set DSZ or put it on PATH"
exec "$dsz" port 1 sz "@$sent"
