#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# rpm_posttrans_check.sh POSTTRANS TABLES: runs the .rpm's %posttrans as
# cmake/packaging.cmake makes it, dist/rpm-posttrans followed by the
# tables' update (TABLES, calling the build's tvcards-write), with a
# tvcards that writes down its arguments and ends with the status the case
# gives to adopt and to update. The scriptlet adopts first, then makes the
# tables whatever adopt did, reports each failure in its own words but not
# a kept table (which tvcards reports itself), and always ends with 0.
set -u
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/../..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
posttrans=$1
tables=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin"
cat "$posttrans" "$tables" >"$work/posttrans"
cat >"$work/bin/tvcards" <<'SH'
#!/bin/sh
echo "tvcards $*" >>"$CALLS"
status=$UPDATE_STATUS
[ "$1" != adopt ] || status=$ADOPT_STATUS
[ "$status" = 0 ] || echo "tvcards: $1 said" >&2
exit "$status"
SH
chmod +x "$work/bin/tvcards"

adopt="tvcards adopt --suffix .rpmsave"
not_taken="tvdetect: tvcards adopt failed; the cards added by hand to the tables of 1.0.0 are not taken over"
failed="tvcards-write: tvcards update failed (status 1)"
status=0
# case | adopt's status | update's status | stderr, \n between lines
while IFS='|' read -r name adopt_st update_st want_err; do
	want_err=$(printf '%b' "$want_err")
	want_calls=$(printf '%s\n%s' "$adopt" "tvcards update")
	: >"$work/calls"
	PATH=$work/bin:$PATH CALLS=$work/calls ADOPT_STATUS=$adopt_st \
		UPDATE_STATUS=$update_st sh "$work/posttrans" 0 2>"$work/err"
	got=$?
	got_err=$(cat "$work/err")
	got_calls=$(cat "$work/calls")
	if [ "$got" != 0 ] || [ "$got_err" != "$want_err" ] || [ "$got_calls" != "$want_calls" ]; then
		printf '%s:\n  got  %s | %s | %s\n  want 0 | %s | %s\n' "$name" \
			"$got" "$got_calls" "$got_err" "$want_calls" "$want_err"
		status=1
	fi
done <<CASES
adopted, tables made|0|0|
a table kept|0|${tvcards_exit_kept}|tvcards: update said
adopt failed|1|0|tvcards: adopt said\n$not_taken
adopt's bad usage|2|0|tvcards: adopt said\n$not_taken
update failed|0|1|tvcards: update said\n$failed
both failed|1|1|tvcards: adopt said\n$not_taken\ntvcards: update said\n$failed
adopt failed, a table kept|1|${tvcards_exit_kept}|tvcards: adopt said\n$not_taken\ntvcards: update said
CASES
exit $status
