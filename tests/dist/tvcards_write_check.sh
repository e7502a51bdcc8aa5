#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# tvcards_write_check.sh TVCARDS-WRITE: the helper with tvcards replaced by
# a command that writes down its arguments and ends with the status the
# case gives: the arguments go to tvcards as they are; 0 and a kept file
# are success, with tvcards' own words only; any other status is the
# helper's and is reported.
set -u
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/../..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
helper=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin"
cat >"$work/bin/tvcards" <<'SH'
#!/bin/sh
echo "tvcards $*" >"$CALLS"
[ "$STATUS" = 0 ] || echo "tvcards: said by tvcards" >&2
exit "$STATUS"
SH
chmod +x "$work/bin/tvcards"

said="tvcards: said by tvcards"
status=0
# arguments | tvcards' status | the helper's status | stderr, \n between lines
while IFS='|' read -r args st want want_err; do
	want_err=$(printf '%b' "$want_err")
	# shellcheck disable=SC2086 # the arguments are words
	PATH=$work/bin:$PATH CALLS=$work/calls STATUS=$st sh "$helper" $args 2>"$work/err"
	got=$?
	got_err=$(cat "$work/err")
	got_calls=$(cat "$work/calls")
	if [ "$got" != "$want" ] || [ "$got_err" != "$want_err" ] || [ "$got_calls" != "tvcards $args" ]; then
		printf '%s, status %s:\n  got  %s | %s | %s\n  want %s | %s | %s\n' "$args" "$st" \
			"$got" "$got_calls" "$got_err" "$want" "tvcards $args" "$want_err"
		status=1
	fi
done <<CASES
update|0|0|
update|${tvcards_exit_kept}|0|$said
update --exclude-kernel 6.1.0-9-686|${tvcards_exit_kept}|0|$said
hwconf -o ${tvdetect_hwconf}|${tvcards_exit_kept}|0|$said
update|1|1|$said\ntvcards-write: tvcards update failed (status 1)
update|2|2|$said\ntvcards-write: tvcards update failed (status 2)
update|4|4|$said\ntvcards-write: tvcards update failed (status 4)
hwconf -o ${tvdetect_hwconf}|1|1|$said\ntvcards-write: tvcards hwconf failed (status 1)
update|137|137|$said\ntvcards-write: tvcards update failed (status 137)
CASES
exit $status
