#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# fleet_figures.sh DOC METRICS [FILE]: holds the figures of what one machine
# costs, in DOC's table (doc/fleet.md), to a real run on a machine with one
# card: METRICS is an exposition of its tvdetect series (the file as
# tvcards status writes it, or a node exporter's /metrics serving it), and
# FILE, where given, the file whose bytes DOC gives. For each figure the
# run does not bear out it prints the words of DOC to change, and what to,
# and exits 1; a figure DOC's table no longer gives is a fault too, so that
# a reworded row cannot leave its figures unchecked.
set -u
doc=$1 metrics=$2 file=${3:-}
status=0
# figure ROW PHRASE: the number in ROW of DOC's table where PHRASE has N.
figure() {
	grep "^| $1 |" "$doc" |
		sed -n "s/.*[^0-9]$(printf '%s' "$2" | sed 's/N/\\([0-9][0-9]*\\)/').*/\\1/p"
}
# expect ROW PHRASE WANT: the number of PHRASE in ROW is WANT.
expect() {
	shown=$(figure "$1" "$2")
	if [ -z "$shown" ]; then
		echo "$doc: its row \"$1\" gives no \"$2\""
		status=1
	elif [ "$shown" != "$3" ]; then
		echo "$doc: in the row \"$1\", change \"$(echo "$2" | sed "s/N/$shown/")\" to \"$(echo "$2" | sed "s/N/$3/")\""
		status=1
	fi
}

# A card's series have its address among their labels, in whatever order
# (the exporter sorts them); a quote in a label's value is escaped.
with_card='^tvdetect_[a-z_]*\{(.*,)?card="([^"]*)".*'
samples=$(grep -c '^tvdetect_' "$metrics")
card=$(grep -Ec "$with_card" "$metrics")
cards=$(grep -E "$with_card" "$metrics" | sed -E "s/$with_card/\\2/" | sort -u | wc -l)
if [ "$cards" -ne 1 ]; then
	echo "$metrics: $cards cards' series, not one card's"
	exit 1
fi
row='series in the file'
expect "$row" 'N with one card' "$samples"
expect "$row" 'N a card' "$card"
expect "$row" 'N the machine' $((samples - card))
expect "$row" 'each further card N more' "$card"
# The boot jobs' series need systemd, which no run here has: the figure
# with both is held to the others.
per_job=$(figure "$row" 'N more for each boot job')
expect "$row" 'N more for each boot job' "${per_job:-0}"
expect "$row" 'N with the two' $((samples + 2 * ${per_job:-0}))
if [ -n "$file" ]; then
	expect 'bytes of the file' 'N in all' "$(wc -c <"$file" | tr -d ' ')"
fi
exit "$status"
