#!/bin/sh
# A small demonstration node: installs what is missing, builds, lays out a
# BBS node in ./demo-node (a hard disk C:, a CD-ROM L:, a TEMP drive F:),
# runs pinwex on a download list and shows what happened.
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
: >"$demo/C/PCB/CALLER1"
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
echo "== pinwex PINWEX.CFG 1 @ 3   (node 1, download list, no COM port)"
(cd "$demo/node" && "$top/build/bin/pinwex" 'PINWEX.CFG' 1 @ 3) && rc=0 || rc=$?
echo "== exit code: $rc"
echo "== PINWEX.LST"
cat "$demo"/node/[Pp][Ii][Nn][Ww][Ee][Xx].[Ll][Ss][Tt]
echo "== TEMP drive F:\\TEMP1"
ls -l "$demo/F/TEMP1"
if [ -s "$demo/F/TEMP1/UTIL.ZIP" ]; then
  echo "== unzip -z F:\\TEMP1\\UTIL.ZIP"; unzip -z "$demo/F/TEMP1/UTIL.ZIP"
  echo "== unzip -l"; unzip -l "$demo/F/TEMP1/UTIL.ZIP"
fi
if [ -s "$demo/F/TEMP1/TOOLS.ARJ" ]; then
  echo "== arj v F:\\TEMP1\\TOOLS.ARJ"; arj v "$demo/F/TEMP1/TOOLS.ARJ" | sed -n '1,20p'
fi
if [ -s "$demo/F/TEMP1/SUNSET.GIF" ] && command -v gifsicle >/dev/null; then
  echo "== gifsicle --info F:\\TEMP1\\SUNSET.GIF"; gifsicle --info "$demo/F/TEMP1/SUNSET.GIF"
fi
echo "== caller log C:\\PCB\\CALLER1"
cat "$demo/C/PCB/CALLER1"
