#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# man_files_check.sh PAGE PATH...: the FILES section of the manual PAGE, as
# man shows it, names each PATH: what the program reads, locks and runs
# that an administrator looks for there.
page=$1
shift
files=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null |
	sed -n '/^FILES$/,/^[A-Z]/p')
if [ -z "$files" ]; then
	echo "$page: no FILES section"
	exit 1
fi
status=0
for path in "$@"; do
	printf '%s\n' "$files" | grep -q -F -e "$path" || {
		echo "$page: FILES does not name $path"
		status=1
	}
done
exit $status
