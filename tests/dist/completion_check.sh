#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# completion_check.sh FILE: sources the bash completion FILE and checks what
# it offers for a few command lines: the commands, a command's options, the
# directories and files that options and commands take, and the card tables
# of the tables' directory for dump and check.
set -u
completion=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cwd/sysroot" "$work/cwd/sysfs" "$work/recovery"
: >"$work/cwd/cards.list"
: >"$work/recovery/bttdata"
: >"$work/recovery/cx88data"
: >"$work/recovery/saa7134data"
cd "$work/cwd" || exit 1
# shellcheck disable=SC2034
_tvcards_tables=$work/recovery
bash -n "$completion" || exit 1
# shellcheck disable=SC1090
. "$completion"

status=0
# offers 'WORDS' 'EXPECTED': WORDS is the line up to the cursor (a trailing
# space: a new word); EXPECTED the sorted completions, space-separated.
offers() {
	local line=$1 want=$2 got
	read -r -a COMP_WORDS <<<"$line"
	[ "${line% }" != "$line" ] && COMP_WORDS+=("")
	COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
	COMPREPLY=()
	_tvcards
	got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | paste -sd' ')
	if [ "$got" != "$want" ]; then
		printf "'%s': offers '%s', not '%s'\n" "$line" "$got" "$want"
		status=1
	fi
}

t=$work/recovery
offers 'tvcards ' 'adopt build check dump explain hwconf import status update'
offers 'tvcards st' 'status'
offers 'tvcards -' '--help --version'
offers 'tvcards status --' '--help --json --numeric --output --pci-ids --prometheus --root --version'
offers 'tvcards update --d' '--dry-run'
offers 'tvcards adopt --' '--dry-run --help --pci-ids --root --suffix --version'
offers 'tvcards adopt --root ' 'sysfs sysroot'
offers 'tvcards adopt -s ' ''
offers 'tvcards adopt --suffix ' ''
offers 'tvcards hwconf -s ' 'sysfs sysroot'
offers 'tvcards hwconf --' '--force --help --numeric --output --sysfs --version'
offers 'tvcards status --root ' 'sysfs sysroot'
offers 'tvcards import -o ' 'sysfs sysroot'
offers 'tvcards build ' 'cards.list sysfs sysroot'
offers 'tvcards build cards.list -o ' 'cards.list sysfs sysroot'
offers 'tvcards dump ' "$t/bttdata $t/cx88data $t/saa7134data cards.list sysfs sysroot"
offers "tvcards check $t/cx" "$t/cx88data"
offers 'tvcards check c' "$t/cx88data cards.list"
offers 'tvcards dump s' "$t/saa7134data sysfs sysroot"
offers 'tvcards explain --json ' ''
offers 'tvcards frobnicate ' ''
exit $status
