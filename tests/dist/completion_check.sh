#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# completion_check.sh FILE TVCARDS: sources the bash completion FILE and
# checks what it offers against what the program TVCARDS has: the commands
# its --help lists; for each command, the options its --help lists, each
# held to the command's own option table (whether it takes a value), all
# of them offered after "-", the long ones after "--", nothing after one
# that takes a value and all again after one that takes none. Then a few
# command lines: the directories and files that options and commands take,
# and the card tables of the tables' directory for dump and check.
set -u
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/../..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
completion=$(realpath "$1")
tvcards=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cwd/sysroot" "$work/cwd/sysfs" "$work/recovery"
: >"$work/cwd/cards.list"
: >"$work/recovery/${tvdetect_family0_table}"
: >"$work/recovery/${tvdetect_family1_table}"
: >"$work/recovery/${tvdetect_family2_table}"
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

sorted() {
	printf '%s\n' "$@" | sed '/^$/d' | sort | paste -sd' '
}

# The options of a help text, "SHORT LONG VALUE" a line (SHORT "-" where
# there is none, VALUE empty for none).
help_options() {
	sed -nE 's/^  (-[[:alnum:]]), (--[[:alnum:]-]+)( [A-Z]+)?( .*)?$/\1 \2\3/p
		s/^ {2,6}(--[[:alnum:]-]+)( [A-Z]+)?( .*)?$/- \1\2/p'
}

# The commands, as the tool's help lists them.
commands=$("$tvcards" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z]\+\) .*/\1/p')
if [ -z "$commands" ]; then
	echo "no command in tvcards --help"
	exit 1
fi
# shellcheck disable=SC2086 # words
offers 'tvcards ' "$(sorted $commands)"
# shellcheck disable=SC2046 # words
offers 'tvcards -' "$(sorted $("$tvcards" --help | help_options | cut -d' ' -f1-2 | tr ' ' '\n' | grep -v '^-$'))"

# said_empty CMD OPTION: what the command says of an empty value given to
# OPTION, before --help, which would end the parsing.
said_empty() {
	case $2 in
	--*) "$tvcards" "$1" "$2=" --help 2>&1 >/dev/null | head -n 1 ;;
	*) "$tvcards" "$1" "$2" "" --help 2>&1 >/dev/null | head -n 1 ;;
	esac
}

for cmd in $commands; do
	# Every command takes -V, --version, as the tool does, listed or not.
	table=$("$tvcards" "$cmd" --help | help_options)
	printf '%s\n' "$table" | grep -q -- ' --version$' ||
		table=$(printf '%s\n-V --version' "$table")
	all="" long="" vals="" plain=""
	while read -r short name value; do
		all="$all $name"
		long="$long $name"
		[ "$short" = - ] || all="$all $short"
		for o in $name $short; do
			[ "$o" != - ] || continue
			said=$(said_empty "$cmd" "$o")
			if [ -n "$value" ]; then
				vals="$vals $o"
				want="tvcards: $o is empty"
			else
				plain="$plain $o"
				want=""
				[ "$o" != "$name" ] || want="tvcards: $o takes no value"
			fi
			if [ "$said" != "$want" ]; then
				printf "tvcards %s --help lists %s%s, but it says '%s'\n" \
					"$cmd" "$o" "${value:+ $value}" "$said"
				status=1
			fi
		done
	done <<TABLE
$table
TABLE
	# shellcheck disable=SC2086 # words
	offers "tvcards $cmd -" "$(sorted $all)"
	# shellcheck disable=SC2086
	offers "tvcards $cmd --" "$(sorted $long)"
	for o in $vals; do
		offers "tvcards $cmd $o -" ''
	done
	# Options the usage line gives as "[--a | --b]" exclude each other:
	# after one, the other is not offered.
	excl=$("$tvcards" "$cmd" --help | sed -n '/^Usage:/,/^[^ U]/p' |
		grep -o -- '\[--[[:alnum:]-]* | --[[:alnum:]-]*\]' | tr -d '[]|')
	for o in $plain; do
		name=$(printf '%s\n' "$table" | awk -v o="$o" '$1 == o || $2 == o { print $2 }')
		want=$long
		# shellcheck disable=SC2086 # words
		for pair in $(printf '%s\n' "$excl" | awk '{ print $1 ":" $2 }'); do
			case $name in
			"${pair%:*}") want=$(printf '%s\n' $want | grep -vx -- "${pair#*:}") ;;
			"${pair#*:}") want=$(printf '%s\n' $want | grep -vx -- "${pair%:*}") ;;
			esac
		done
		# shellcheck disable=SC2086
		offers "tvcards $cmd $o --" "$(sorted $want)"
	done
done

t=$work/recovery
offers 'tvcards st' 'status'
offers 'tvcards update --d' '--dry-run'
offers 'tvcards adopt --root ' 'sysfs sysroot'
offers 'tvcards adopt -s ' ''
offers 'tvcards adopt --suffix ' ''
offers 'tvcards hwconf -s ' 'sysfs sysroot'
offers 'tvcards hwconf --' '--dry-run --force --help --numeric --output --sysfs --version'
offers 'tvcards explain -' '--help --json --numeric --record --root --verbose --version -V -h -j -r -v'
offers 'tvcards status --root ' 'sysfs sysroot'
offers 'tvcards import -o ' 'sysfs sysroot'
offers 'tvcards build ' 'cards.list sysfs sysroot'
offers 'tvcards build cards.list -o ' 'cards.list sysfs sysroot'
offers 'tvcards dump ' "$t/${tvdetect_family0_table} $t/${tvdetect_family1_table} $t/${tvdetect_family2_table} cards.list sysfs sysroot"
offers "tvcards check $t/cx" "$t/${tvdetect_family1_table}"
offers 'tvcards check c' "$t/${tvdetect_family1_table} cards.list"
offers 'tvcards dump s' "$t/${tvdetect_family2_table} sysfs sysroot"
offers 'tvcards explain --json ' ''
offers 'tvcards frobnicate ' ''
exit $status
