#!/bin/sh
# kernel_hook_check.sh HOOK: runs the kernel hook as /etc/kernel/postinst.d
# and postrm.d would, with tvcards replaced by a command that writes down
# its arguments and ends with the status the case gives: the hook always
# ends with 0, runs tvcards update, and reports a failure but not a kept
# table (which tvcards reports itself).
set -u
hook=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/none" "$work/postinst.d" "$work/postrm.d"
cp "$hook" "$work/postinst.d/tvdetect"
cp "$hook" "$work/postrm.d/tvdetect"
cat >"$work/bin/tvcards" <<'SH'
#!/bin/sh
echo "tvcards $*" >>"$CALLS"
[ "$STATUS" = 0 ] || echo "tvcards: said by tvcards" >&2
exit "$STATUS"
SH
chmod +x "$work/bin/tvcards"

failed="tvdetect: tvcards update failed (status 1) after"
rest="kernel 6.1.0-9-686; the card tables are as they were"
status=0
# case | hook | tvcards' status (none: no tvcards) | stderr, \n between lines
while IFS='|' read -r name dir st want_err; do
	want_err=$(printf '%b' "$want_err")
	: >"$work/calls"
	path=$work/bin
	want_calls="tvcards update"
	if [ "$st" = none ]; then
		path=$work/none
		want_calls=
	fi
	PATH=$path CALLS=$work/calls STATUS=$st \
		/bin/sh "$work/$dir/tvdetect" 6.1.0-9-686 2>"$work/err"
	got=$?
	got_err=$(cat "$work/err")
	got_calls=$(cat "$work/calls")
	if [ "$got" != 0 ] || [ "$got_err" != "$want_err" ] || [ "$got_calls" != "$want_calls" ]; then
		printf '%s:\n  got  %s | %s | %s\n  want 0 | %s | %s\n' "$name" \
			"$got" "$got_calls" "$got_err" "$want_calls" "$want_err"
		status=1
	fi
done <<CASES
installed|postinst.d|0|
installed, a table kept|postinst.d|3|tvcards: said by tvcards
installed, update failed|postinst.d|1|tvcards: said by tvcards\n$failed installing $rest
removed, update failed|postrm.d|1|tvcards: said by tvcards\n$failed removing $rest
removed|postrm.d|0|
no tvcards|postinst.d|none|
CASES
exit $status
