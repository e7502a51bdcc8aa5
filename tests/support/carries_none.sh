#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# carries_none.sh [--shown-by PROGRAM] WHAT SYMBOLS PROGRAM...: fails when a
# PROGRAM defines a symbol that the extended regular expression SYMBOLS
# matches as a word: code it must not carry, WHAT. Each PROGRAM must show
# the detection module's own symbols, so that a stripped or wrong file
# cannot pass; with --shown-by, that PROGRAM must show one of SYMBOLS, so
# that a name changed elsewhere cannot leave the check finding nothing.
set -eu
shown_by=
if [ "$1" = --shown-by ]; then
	shown_by=$2
	shift 2
fi
what=$1
symbols=$2
shift 2
status=0
if [ -n "$shown_by" ] && ! nm -C "$shown_by" | grep -Eqw "$symbols"; then
	echo "$shown_by: none of $symbols, so the check would find nothing"
	status=1
fi
for prog in "$@"; do
	syms=$(nm -C "$prog")
	if ! printf '%s\n' "$syms" | grep -qw parse_hw_conf; then
		echo "$prog: no symbols of the detection module"
		status=1
	fi
	found=$(printf '%s\n' "$syms" | grep -Ew "$symbols" || true)
	if [ -n "$found" ]; then
		echo "$prog: carries $what:"
		printf '%s\n' "$found"
		status=1
	fi
done
exit "$status"
