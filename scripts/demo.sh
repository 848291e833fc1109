#!/bin/sh
# A small demonstration node: installs what is missing, builds, lays out a
# BBS node in ./demo-node (a hard disk C:, a CD-ROM L:, a TEMP drive F:),
# runs the node's protocol script (examples/node-protocol.sh: pinwex on the
# download list, then DSZ sends PINWEX.LST by ZMODEM), lets the caller's
# side receive the files with lrzsz rz, and shows what happened.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
top=$(pwd)
demo=$top/demo-node
rm -rf "$demo"
mkdir -p "$demo/C/PCB" "$demo/C/DL" "$demo/L/CDROM" "$demo/F/TEMP1" "$demo/node"

# The hard disk: the BBS's logo, advertisement, GIF comment and caller log.
printf 'Downloaded from THE DEMO BBS - 555-0100 - 24h, 14.4k\r\n' >"$demo/C/PCB/LOGO.TXT"
printf 'THE DEMO BBS\r\nCall us: 555-0100\r\n' >"$demo/C/PCB/AD.TXT"
# A GIF comment extension block: 21 FE, one sub-block, terminator.
printf '\041\376\025THE DEMO BBS 555-0100\000' >"$demo/C/PCB/GIFCOM.EXT"
: >"$demo/C/PCB/CALLER"
printf 'A file on the hard disk, not a matched drive.\r\n' >"$demo/C/DL/README.TXT"

# The CD-ROM: real archives and a real picture.
printf 'Utility documentation\n' >"$demo/L/CDROM/UTIL.DOC"
(cd "$demo/L/CDROM" && zip -q UTIL.ZIP UTIL.DOC && arj a -y TOOLS.ARJ UTIL.DOC >/dev/null && rm UTIL.DOC)
convert -size 64x48 gradient:blue-yellow "$demo/L/CDROM/SUNSET.GIF" 2>/dev/null ||
  printf 'GIF87a' >"$demo/L/CDROM/SUNSET.GIF"
printf 'Notes from the CD\r\n' >"$demo/L/CDROM/NOTES.TXT"

# PINWEX.CFG as pwxsetup writes it: 15 lines, CR LF.
printf '%s\r\n' "THE DEMO BBS" "L" 'C:\PCB\LOGO.TXT' 'F:\TEMP' 'C:\PCB\CALLER' "N" \
  "Y" "Y" "Y" "Y" "N" "DIRECT" 'C:\PCB\AD.TXT' 'C:\PCB\GIFCOM.EXT' \
  "handshake both pB4096 estimate 0 SPEED" >"$demo/node/PINWEX.CFG"
printf '%s\r\n' 'L:\CDROM\UTIL.ZIP' 'L:\CDROM\TOOLS.ARJ' 'L:\CDROM\SUNSET.GIF' \
  'L:\CDROM\NOTES.TXT' 'C:\DL\README.TXT' >"$demo/node/PCBDSZ.LST"
# PCBOARD.SYS: the caller's graphics flag at offset 11.
printf 'xxxxxxxxxxxY' >"$demo/node/PCBOARD.SYS"

export DOSDRIVE_C="$demo/C" DOSDRIVE_L="$demo/L" DOSDRIVE_F="$demo/F"
unset COMSPEC

# The caller's line: two linked ptys. COM1 of the node is one end; the
# caller's terminal reads the other.
socat pty,raw,echo=0,link="$demo/com1" pty,raw,echo=0,link="$demo/caller" &
socat_pid=$!
sock="pwx-demo-$$"
cleanup() { tmux -L "$sock" kill-server 2>/dev/null || true; kill "$socat_pid" 2>/dev/null || true; }
trap cleanup EXIT
for _ in $(seq 50); do [ -e "$demo/caller" ] && [ -e "$demo/com1" ] && break; sleep 0.1; done

# One tmux window: the caller's terminal above, the node's display (80x25)
# below, where pinwex draws its status screen. The caller's terminal shows
# what the node sends; when pinwex is done (its elapsed time is in the
# caller log) the caller starts lrzsz rz, as a terminal program does when
# the ZMODEM download begins.
mkdir -p "$demo/caller-downloads"
tmux -L "$sock" -f /dev/null new-session -d -s demo -x 80 -y 51 \
  "cat '$demo/caller' & c=\$!; until grep -q 'Total Elapsed' '$demo/C/PCB/CALLER'; do sleep 0.2; done; kill \$c; cd '$demo/caller-downloads' && socat '$demo/caller' 'EXEC:rz'"
tmux -L "$sock" set -g status off
tmux -L "$sock" set -g remain-on-exit on
tmux -L "$sock" set -g remain-on-exit-format ''
tmux -L "$sock" split-window -v -l 25 -t demo \
  "cd '$demo/node' && env PATH='$top/build/bin:$PATH' DOSCOM1='$demo/com1' DSZLOG='C:\\PCB\\DSZLOG' sh '$top/examples/node-protocol.sh' 1 1; echo \$? > '$demo/exit-code'"
echo "== examples/node-protocol.sh 1 1   (node 1, COM1: pinwex PINWEX.CFG 1 @ 1, then DSZ port 1 handshake both sz @PINWEX.LST)"
for _ in $(seq 1200); do [ -s "$demo/exit-code" ] && break; sleep 0.1; done
sleep 0.5
esc=""; [ -t 1 ] && esc="-e"
echo "== What the caller sees"
tmux -L "$sock" capture-pane -p $esc -t demo.0 | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
echo "== The node's display"
tmux -L "$sock" capture-pane -p $esc -t demo.1
echo "== exit code of the protocol script (DSZ's): $(cat "$demo/exit-code")"
echo "== DSZLOG C:\\PCB\\DSZLOG (one line per file: status, bytes, speed, cps, errors, ..., name)"
cat "$demo/C/PCB/DSZLOG"
echo "== The caller's downloads"
ls -l "$demo/caller-downloads"
if [ -s "$demo/caller-downloads/UTIL.ZIP" ]; then
  echo "== unzip -z UTIL.ZIP (as the caller received it)"; unzip -z "$demo/caller-downloads/UTIL.ZIP"
  echo "== unzip -l"; unzip -l "$demo/caller-downloads/UTIL.ZIP"
fi
if [ -s "$demo/caller-downloads/TOOLS.ARJ" ]; then
  echo "== arj v TOOLS.ARJ"; arj v "$demo/caller-downloads/TOOLS.ARJ" | sed -n '1,20p'
fi
if [ -s "$demo/caller-downloads/SUNSET.GIF" ] && command -v gifsicle >/dev/null; then
  echo "== gifsicle --info SUNSET.GIF"; gifsicle --info "$demo/caller-downloads/SUNSET.GIF"
fi
echo "== caller log C:\\PCB\\CALLER"
cat "$demo/C/PCB/CALLER"
