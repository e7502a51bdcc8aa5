#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# never_prints.sh PRINTER LIBRARY...: fails when a LIBRARY calls anything
# that writes to a stream or a descriptor: the detection module reports
# through its hook, and only the program that sets the hook prints. Each
# LIBRARY must call fread, so that a wrong or empty file cannot pass, and
# PRINTER (tvdetect's own hook) must be found to print, so that a list of
# names gone stale cannot.
set -eu
status=0
printer=$1
shift
writers='printf|fprintf|vprintf|vfprintf|dprintf|__printf_chk|__fprintf_chk|__vfprintf_chk|puts|fputs|fputc|putc|putchar|fwrite|fwrite_unlocked|perror|write|writev|psignal'
if ! nm -u "$printer" | awk '{ print $NF }' | sed 's/@.*//' | grep -Eqx "$writers"; then
	echo "$printer: found to print nothing, so the check would find nothing"
	status=1
fi
for lib in "$@"; do
	calls=$(nm -u "$lib" | awk '{ print $NF }' | sed 's/@.*//')
	if ! printf '%s\n' "$calls" | grep -qx 'fread'; then
		echo "$lib: no call of fread, so not the detection module"
		status=1
	fi
	found=$(printf '%s\n' "$calls" | grep -Ex "$writers" | sort -u | paste -sd' ' || true)
	if [ -n "$found" ]; then
		echo "$lib: writes through $found"
		status=1
	fi
done
exit "$status"
