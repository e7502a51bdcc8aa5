#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# exit_status_check.sh FACTS_LIST PAGE README: the manual's EXIT STATUS
# table has one entry for each exit status of the list of facts, in its
# order, and no other; the README points to that table and has none of its
# own.
set -eu
list=$1 page=$2 readme=$3
defined=$(sed -n 's/^tvcards_exit_[a-z_]*=\([0-9][0-9]*\)$/\1/p' "$list" | paste -sd' ')
# The entries of the section: each .TP's tag, a status in bold.
listed=$(awk '/^\.SH /{ in_table = ($0 == ".SH EXIT STATUS") } \
	in_table && tagged { if ($1 == ".B") print $2; tagged = 0 } \
	in_table && $0 == ".TP" { tagged = 1 }' "$page" | paste -sd' ')
status=0
if [ -z "$defined" ] || [ "$defined" != "$listed" ]; then
	printf '%s: EXIT STATUS lists "%s", %s gives "%s"\n' "$page" "$listed" "$list" "$defined"
	status=1
fi
grep -qF "EXIT STATUS table of \`tvcards(1)\`" "$readme" || {
	printf '%s: does not point to the EXIT STATUS table of tvcards(1)\n' "$readme"
	status=1
}
if grep -q '^| status | meaning |' "$readme"; then
	printf '%s: a table of exit statuses of its own\n' "$readme"
	status=1
fi
exit $status
