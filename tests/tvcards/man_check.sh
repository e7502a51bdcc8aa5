#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# man_check.sh VERSION DATE PAGE...: each page renders, and without a
# single warning; its header names the program's VERSION and the release's
# DATE (the build fills them in); at 80 columns no line ends in a word cut
# at a hyphen, where a path, an option or a command would no longer paste.
version=$1
date=$2
shift 2
status=0
for page in "$@"; do
	name=${page##*/}
	th=$(grep -m 1 '^\.TH ' "$page")
	case $th in
	".TH "*" \"$date\" \"${name%.*} $version\" "*) ;;
	*)
		printf '%s: the header is not of %s %s, %s: %s\n' "$page" "${name%.*}" "$version" "$date" "$th"
		status=1
		;;
	esac
	err=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
	text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null)
	if [ -n "$err" ]; then
		printf '%s: warnings:\n%s\n' "$page" "$err"
		status=1
	fi
	# man runs tbl only when the first line asks for it; this man does not
	# warn without it, a newer one does.
	if grep -q '^\.TS' "$page" && [ "$(head -n 1 "$page")" != "'\\\" t" ]; then
		printf '%s: has tables, but its first line is not '"'"'\\" t\n' "$page"
		status=1
	fi
	cut=$(printf '%s\n' "$text" | grep -n -- '[^[:space:]][-‐]$')
	if [ -n "$cut" ]; then
		printf '%s: at 80 columns, words cut at the end of a line:\n%s\n' "$page" "$cut"
		status=1
	fi
	for section in NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS" EXAMPLES; do
		printf '%s\n' "$text" | grep -q "^$section\$" || {
			printf '%s: no %s section\n' "$page" "$section"
			status=1
		}
	done
done
exit $status
