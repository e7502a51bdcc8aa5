#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# no_test_hooks.sh PROGRAM...: fails when a program carries the index's
# allocation hook, which only the tests' build of the detection module has.
# Each program must show the module's own symbols, so that a stripped or
# wrong file cannot pass.
set -eu
status=0
for prog in "$@"; do
	syms=$(nm -C "$prog")
	if ! printf '%s\n' "$syms" | grep -qw parse_hw_conf; then
		echo "$prog: no symbols of the detection module"
		status=1
	fi
	hooks=$(printf '%s\n' "$syms" |
		grep -Ew 'fail_index_alloc|index_alloc_count|index_malloc' || true)
	if [ -n "$hooks" ]; then
		echo "$prog: carries the tests' allocation hook:"
		printf '%s\n' "$hooks"
		status=1
	fi
done
exit "$status"
