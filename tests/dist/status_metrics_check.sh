#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# status_metrics_check.sh HELPER: the metrics' helper, configured with every
# path it names below /nonexistent/tvdetect-test, run with those paths
# moved into a directory of this test's and tvcards replaced by a command
# that writes down its arguments and prints the metrics, writing them with
# -o FILE through a temporary file and a rename as tvcards does. Without
# the collector's directory nothing is run or written. With it, the file
# is replaced and never written over in place: a collector that reads it
# at any moment reads a whole file, the old or the new one. So the file is
# another inode after each run, holds the new metrics whole, and nothing
# else is left in the directory but what was there.
set -u
helper=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sed "s|/nonexistent/tvdetect-test|$work|g" "$helper" >"$work/helper"
if grep -n '/nonexistent\|/var/\|/usr/' "$work/helper"; then
	echo "$helper: names a path the test cannot move"
	exit 1
fi
mkdir "$work/bin"
cat >"$work/bin/tvcards" <<'SH'
#!/bin/sh
echo "tvcards $*" >>"$CALLS"
out=
while [ $# -gt 0 ]; do
	[ "$1" != -o ] || out=$2
	shift
done
metrics() { printf '# TYPE tvdetect_status_known gauge\ntvdetect_status_known %s\n' "$RUN"; }
if [ -z "$out" ]; then
	metrics
else
	metrics >"$out.tmp" && mv "$out.tmp" "$out"
fi
SH
chmod +x "$work/bin/tvcards"

status=0
fail() {
	echo "$*"
	status=1
}
inode() { stat -c %i "$1"; }

# Without the collector's directory: nothing.
: >"$work/calls"
CALLS=$work/calls RUN=0 sh "$work/helper" >"$work/out" 2>&1 || fail "without the directory: status $?"
[ ! -s "$work/calls" ] || fail "without the directory, tvcards ran: $(cat "$work/calls")"
[ ! -s "$work/out" ] || fail "without the directory, it says: $(cat "$work/out")"
[ ! -e "$work/textfile" ] || fail "without the directory, it made one"

# With it, beside another exporter's file, twice.
mkdir -p "$work/textfile"
echo 'other_metric 1' >"$work/textfile/other.prom"
for run in 1 2; do
	: >"$work/calls"
	CALLS=$work/calls RUN=$run sh "$work/helper" >"$work/out" 2>&1 || fail "run $run: status $?"
	[ ! -s "$work/out" ] || fail "run $run says: $(cat "$work/out")"
	[ "$(wc -l <"$work/calls")" = 1 ] || fail "run $run: tvcards ran other than once: $(cat "$work/calls")"
	grep -qx 'tvcards status --prometheus -o .*' "$work/calls" ||
		fail "run $run: not written through tvcards' -o: $(cat "$work/calls")"
	new=$(cd "$work/textfile" && for f in *; do [ "$f" = other.prom ] || echo "$f"; done)
	case $new in
	*.prom) ;;
	*) fail "run $run leaves in the collector's directory: $new" && continue ;;
	esac
	[ "$(cat "$work/textfile/other.prom")" = 'other_metric 1' ] || fail "run $run changed another exporter's file"
	printf '# TYPE tvdetect_status_known gauge\ntvdetect_status_known %s\n' "$run" |
		cmp -s - "$work/textfile/$new" || fail "run $run: $new holds: $(cat "$work/textfile/$new")"
	now=$(inode "$work/textfile/$new")
	if [ "$run" = 2 ] && [ "$now" = "$before" ]; then
		fail "the second run wrote over $new in place (inode $now)"
	fi
	before=$now
	# Kept open, the old file stays whole for a reader that has it.
	[ "$run" = 2 ] || exec 3<"$work/textfile/$new"
done
[ "$(cat <&3)" = "$(printf '# TYPE tvdetect_status_known gauge\ntvdetect_status_known 1')" ] ||
	fail "a reader of the first run's file, open during the second, read another text"
exit "$status"
