#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# no_test_hooks.sh PROGRAM... [--readers-only PROGRAM...]: fails when a
# program carries the index's allocation hook, which only the tests' build
# of the detection module has, and when a program after --readers-only
# carries the start script's writer or tvdetect's entry point, which a tool
# that never writes the script must not (the detection module leaves them
# out but for the test that drives mod_probe). Each program must show the
# module's own symbols, so that a stripped or wrong file cannot pass.
set -eu
status=0
readers_only=false
for prog in "$@"; do
	if [ "$prog" = --readers-only ]; then
		readers_only=true
		continue
	fi
	syms=$(nm -C --defined-only "$prog")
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
	writer=$(printf '%s\n' "$syms" |
		grep -Ew 'mod_probe|write_script|tvdetect_main' || true)
	if "$readers_only" && [ -n "$writer" ]; then
		echo "$prog: carries the start script's writer:"
		printf '%s\n' "$writer"
		status=1
	fi
done
exit "$status"
