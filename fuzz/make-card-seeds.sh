#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# Writes the card table seeds in corpus/cardtable: the three family tables
# of a real system (real PCI identifiers of cards of each family) and tables
# whose header and records disagree. The files are checked in; run this only
# to change them.
set -euo pipefail
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
cd "$(dirname "$0")/corpus/cardtable"

# le32 N: N as four little-endian bytes.
le32() {
	local v=$(($1 & 0xffffffff)) i
	for i in 0 8 16 24; do
		printf '%b' "\\0$(printf %03o $(((v >> i) & 255)))"
	done
}

# text WIDTH STRING: STRING cut or padded with zero bytes to WIDTH.
text() {
	local s=${2:0:$1}
	printf '%s' "$s"
	head -c $(($1 - ${#s})) /dev/zero
}

head_of() { # infonum info
	le32 "$1"
	text 64 "$2"
}

# record NAME STANDARD DRIVER VENDOR DEVICE SUBVENDOR SUBDEVICE
record() {
	le32 0x5456
	text 64 "$1"
	text 128 "$1 TV capture card"
	text 24 ""
	text 64 "$2"
	le32 0
	text 24 "$3"
	le32 "$4"
	le32 "$5"
	le32 "$6"
	le32 "$7"
	le32 1
}

bt() {
	record "Hauppauge WinTV" PAL bttv 0x109e 0x036e 0x0070 0x13eb
	record "Hauppauge WinTV-D" NTSC bttv 0x109e 0x036e 0x0070 0x3900
	record "Hauppauge WinTV/PVR" PAL bttv 0x109e 0x036e 0x0070 0x4500
	record "Osprey 100" NTSC bttv 0x109e 0x036e 0x0070 0xff00
	record "ATI TV Wonder" NTSC bttv 0x109e 0x036e 0x1002 0x0001
	record "Leadtek WinFast TV 2000" PAL bttv 0x109e 0x036e 0x107d 0x6606
	record "Pinnacle PCTV" PAL bttv 0x109e 0x036e 0x11bd 0x0012
	record "AVerMedia TVPhone 98" PAL bttv 0x109e 0x036e 0x1461 0x0001
	record "Bt848 generic" PAL bttv 0x109e 0x0350 0 0
}

cx() {
	record "Hauppauge WinTV 34xxx" PAL cx8800 0x14f1 0x8800 0x0070 0x3400
	record "Hauppauge WinTV 34xxx" PAL cx8800 0x14f1 0x8800 0x0070 0x3401
	record "Hauppauge Nova-T DVB-T" DVB-T cx8800 0x14f1 0x8800 0x0070 0x9002
	record "Conexant DVB-T reference" DVB-T cx8800 0x14f1 0x8800 0x14f1 0x0187
	record "Leadtek WinFast 2000XP Expert" PAL cx8800 0x14f1 0x8800 0x107d 0x6611
	record "DViCO FusionHDTV 3 Gold" ATSC cx8800 0x14f1 0x8800 0x18ac 0xd810
	record "KWorld DVB-S 100" DVB-S cx8800 0x14f1 0x8800 0x17de 0x08b2
	record "pcHDTV HD3000" ATSC cx8800 0x14f1 0x8800 0x7063 0x3000
}

saa() {
	record "Philips SAA7134 reference" PAL saa7134 0x1131 0x7134 0x1131 0
	record "Philips SAA7130 reference" PAL saa7134 0x1131 0x7130 0x1131 0
	record "ASUS TV-FM 7133" PAL saa7134 0x1131 0x7133 0x1043 0x4843
	record "SKNet Monster TV" NTSC saa7134 0x1131 0x7134 0x1131 0x4e85
	record "Terratec Cinergy 400 TV" PAL saa7134 0x1131 0x7134 0x153b 0x1142
	record "Compro VideoMate TV" PAL saa7134 0x1131 0x7134 0x185b 0xc100
	record "Hauppauge WinTV-HVR1110" DVB-T saa7134 0x1131 0x7133 0x0070 0x6701
}

{ head_of 9 "bttv cards"; bt; } >"${tvdetect_family0_table}"
{ head_of 8 "cx88 cards"; cx; } >"${tvdetect_family1_table}"
{ head_of 7 "saa7134 cards"; saa; } >"${tvdetect_family2_table}"
# More records than the header says, and fewer.
{ head_of 2 "bttv cards"; bt; } >more-records-than-count
{ head_of 40 "cx88 cards"; cx; } >fewer-records-than-count
# A record cut short, a header with no record, a negative count, a cut
# header.
{ head_of 3 "saa7134 cards"; saa; } >cut-record
truncate -s $((68 + 332 * 2 + 100)) cut-record
head_of 1 "empty" >header-only
{ head_of -1 "negative"; cx; } >negative-count
head_of 1 "cut" >cut-header
truncate -s 40 cut-header
