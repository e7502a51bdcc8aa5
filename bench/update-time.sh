#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# update-time.sh TVCARDS [LINES]: times tvcards update on a root with one and
# with five installed kernels, each with an alias list of LINES lines (30000
# by default, about what a distribution kernel's whole modules.alias holds):
# the shipped aliases of the three drivers among aliases of other modules.
# Prints the median of seven runs that write the tables and of seven that
# find them unchanged, with the system's pci.ids.
set -euo pipefail
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
tvcards=$1
lines=${2:-30000}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# alias_list N: the shipped aliases and N other lines, as depmod writes them.
alias_list() {
	grep '^alias' "$top/data/modules.alias"
	awk -v n="$1" 'BEGIN {
		for (i = 0; i < n; i++) {
			m = sprintf("mod%04d", i % 4000)
			if (i % 3 == 0)
				printf "alias pci:v%08Xd%08Xsv*sd*bc*sc*i* %s\n", 4096 + i % 9000, i, m
			else if (i % 3 == 1)
				printf "alias usb:v%04Xp%04Xd*dc*dsc*dp*ic*isc*ip*in* %s\n", i % 65536, i % 4093, m
			else
				printf "alias of:N*T*Cvendor,device%d %s\n", i, m
		}
	}'
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# run KERNELS: the medians for a root with that many kernels.
run() {
	local root=$work/root$1 i t0 t1 first=() again=()
	mkdir -p "$root${tvdetect_table_dir}"
	alias_list $((lines - $(grep -c '^alias' "$top/data/modules.alias"))) >"$work/aliases"
	for i in $(seq 1 "$1"); do
		mkdir -p "$root/lib/modules/6.1.0-$i-686"
		cp "$work/aliases" "$root/lib/modules/6.1.0-$i-686/modules.alias"
		: >"$root/lib/modules/6.1.0-$i-686/modules.order"
	done
	for i in 1 2 3 4 5 6 7; do
		rm -f "$root${tvdetect_table_dir}"/*
		t0=$(date +%s%N)
		"$tvcards" update --root "$root"
		t1=$(date +%s%N)
		first+=($(((t1 - t0) / 1000000)))
		t0=$(date +%s%N)
		"$tvcards" update --root "$root"
		t1=$(date +%s%N)
		again+=($(((t1 - t0) / 1000000)))
	done
	printf '%d kernel(s), %d alias lines each: %s ms writing, %s ms unchanged\n' "$1" \
		"$(wc -l <"$root/lib/modules/6.1.0-1-686/modules.alias")" \
		"$(printf '%s\n' "${first[@]}" | median)" "$(printf '%s\n' "${again[@]}" | median)"
}
run 1
run 5
