# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=sh disable=SC2154 # facts_top: set by the script that sources this
# Sourced: the facts of facts.list and those cmake/facts.cmake derives from
# them (tvcards_update_mark, tvdetect_tables, ...) as shell variables, for
# the tests that have the source tree but no build tree. Set facts_top
# to the source tree's top first.
facts_sh=$(mktemp) || exit 1
if ! cmake -DFACTS_SH="$facts_sh" -P "$facts_top/cmake/facts.cmake"; then
	rm -f "$facts_sh"
	echo "cannot read the facts of $facts_top/cmake/facts.cmake" >&2
	exit 1
fi
# shellcheck source=/dev/null
. "$facts_sh"
rm -f "$facts_sh"
