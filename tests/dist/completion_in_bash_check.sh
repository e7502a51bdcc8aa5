#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# completion_in_bash_check.sh FILE: the bash completion FILE as bash itself
# runs it, typed on a pseudo-terminal (complete_in_bash.py): bash splits
# "--root=DIR" at the "=", and what each line becomes with all its
# completions inserted is held to what it must be. Skips (77) where no
# pseudo-terminal can be had.
set -u
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/../..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
completion=$(realpath "$1")
driver=$(dirname "$(realpath "$0")")/complete_in_bash.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
t=$work/recovery
mkdir -p "$work/cwd/sysfs" "$work/cwd/sysroot/lib/modules/5.10.0-1-686" "$t" \
	"$work/modules/6.1.0-9-686" "$work/modules/6.12.0-1-amd64"
: >"$work/cwd/cards.list"
: >"$work/modules/modules.txt"
for f in "${tvdetect_family0_table}" "${tvdetect_family1_table}" "${tvdetect_family2_table}"; do
	: >"$t/$f"
done
cd "$work/cwd" || exit 1
export _tvcards_tables=$t _tvcards_modules=$work/modules

# LINE and what it becomes, in pairs.
cases=(
	'tvcards status --root=s' 'tvcards status --root=sysfs sysroot '
	'tvcards hwconf --sysfs=sy' 'tvcards hwconf --sysfs=sysfs sysroot '
	'tvcards explain --root=sysr' 'tvcards explain --root=sysroot '
	'tvcards update -x ' 'tvcards update -x 6.1.0-9-686 6.12.0-1-amd64 '
	'tvcards update --exclude-kernel=6.12' 'tvcards update --exclude-kernel=6.12.0-1-amd64 '
	'tvcards update --root=sysroot -x ' 'tvcards update --root=sysroot -x 5.10.0-1-686 '
	'tvcards update -r sysroot --exclude-kernel ' 'tvcards update -r sysroot --exclude-kernel 5.10.0-1-686 '
	'tvcards status --json --p' 'tvcards status --json --pci-ids '
	'tvcards status -P --' 'tvcards status -P --dry-run --help --numeric --output --pci-ids --prometheus --root --version '
	'tvcards status --prometheus -j' 'tvcards status --prometheus -j'
	"tvcards dump $t/${tvdetect_family0_table} " "tvcards dump $t/${tvdetect_family0_table} "
	"tvcards check $t/${tvdetect_family0_table} s" "tvcards check $t/${tvdetect_family0_table} $t/${tvdetect_family2_table} sysfs sysroot "
	'tvcards dump c' "tvcards dump $t/${tvdetect_family1_table} cards.list "
	'tvcards build cards.list -o c' 'tvcards build cards.list -o cards.list '
	'tvcards build cards.list c' 'tvcards build cards.list c'
	'tvcards help st' 'tvcards help status '
	'tvcards he' 'tvcards help '
)
lines=()
for ((i = 0; i < ${#cases[@]}; i += 2)); do
	lines+=("${cases[i]}")
done
got=$(python3 "$driver" "$completion" "${lines[@]}")
rc=$?
if [ $rc -ne 0 ]; then
	printf '%s\n' "$got"
	exit $rc
fi
mapfile -t got <<<"$got"
status=0
for ((i = 0; i < ${#cases[@]}; i += 2)); do
	if [ "${got[i / 2]-}" != "${cases[i + 1]}" ]; then
		printf "'%s': becomes '%s', not '%s'\n" "${cases[i]}" "${got[i / 2]-}" "${cases[i + 1]}"
		status=1
	fi
done
exit $status
