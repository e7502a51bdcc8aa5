#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# kernel_hook_check.sh HOOK REMOVED-HOOK: runs the kernel hook as
# /etc/kernel/postinst.d and postrm.d would, through the build's
# tvcards-write (HOOK) and as the removed package leaves it, without
# tvcards-write (REMOVED-HOOK); tvcards is replaced by a command that
# writes down its arguments and ends with the status the case gives: the
# hook always ends with 0, runs tvcards update (the removal hook leaving
# out the kernel it is given, whose depmod files are still there), and
# reports a failure but not a kept table (which tvcards reports itself).
set -u
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/../..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
hook=$1
removed=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/postinst.d" "$work/postrm.d" "$work/removed/postinst.d" "$work/removed/postrm.d"
for d in postinst.d postrm.d; do
	cp "$hook" "$work/$d/tvdetect"
	cp "$removed" "$work/removed/$d/tvdetect"
done
cat >"$work/bin/tvcards" <<'SH'
#!/bin/sh
echo "tvcards $*" >>"$CALLS"
[ "$STATUS" = 0 ] || echo "tvcards: said by tvcards" >&2
exit "$STATUS"
SH
chmod +x "$work/bin/tvcards"

failed="tvcards-write: tvcards update failed (status 1)"
kver=6.1.0-9-686
status=0
# case | hook | its argument (-: none) | DEB_MAINT_PARAMS (-: unset) |
# tvcards' status | tvcards' arguments | stderr, \n between lines
while IFS='|' read -r name dir arg params st want_calls want_err; do
	want_err=$(printf '%b' "$want_err")
	: >"$work/calls"
	set -- "$arg"
	[ "$arg" != - ] || set --
	if [ "$params" = - ]; then
		unset DEB_MAINT_PARAMS
	else
		DEB_MAINT_PARAMS=$params
		export DEB_MAINT_PARAMS
	fi
	PATH=$work/bin:$PATH CALLS=$work/calls STATUS=$st \
		/bin/sh "$work/$dir/tvdetect" "$@" 2>"$work/err"
	got=$?
	got_err=$(cat "$work/err")
	got_calls=$(cat "$work/calls")
	if [ "$got" != 0 ] || [ "$got_err" != "$want_err" ] || [ "$got_calls" != "$want_calls" ]; then
		printf '%s:\n  got  %s | %s | %s\n  want 0 | %s | %s\n' "$name" \
			"$got" "$got_calls" "$got_err" "$want_calls" "$want_err"
		status=1
	fi
done <<CASES
installed|postinst.d|$kver|configure|0|tvcards update|
installed, a table kept|postinst.d|$kver|configure|${tvcards_exit_kept}|tvcards update|tvcards: said by tvcards
installed, update failed|postinst.d|$kver|configure|1|tvcards update|tvcards: said by tvcards\n$failed
installed, not by dpkg|postinst.d|$kver|-|0|tvcards update|
installed, no version|postinst.d|-||1|tvcards update|tvcards: said by tvcards\n$failed
removed|postrm.d|$kver|remove|0|tvcards update --exclude-kernel $kver|
purged|postrm.d|$kver|purge|0|tvcards update --exclude-kernel $kver|
removed, not by dpkg|postrm.d|$kver|-|0|tvcards update --exclude-kernel $kver|
removed, DEB_MAINT_PARAMS empty|postrm.d|$kver||0|tvcards update --exclude-kernel $kver|
removed, a table kept|postrm.d|$kver|remove|${tvcards_exit_kept}|tvcards update --exclude-kernel $kver|tvcards: said by tvcards
removed, update failed|postrm.d|$kver|remove|1|tvcards update --exclude-kernel $kver|tvcards: said by tvcards\n$failed
removed, no version|postrm.d|-|remove|1|tvcards update|tvcards: said by tvcards\n$failed
removed, an empty version|postrm.d||remove|0|tvcards update|
upgraded in place|postrm.d|$kver|upgrade 6.1.27-1|0|tvcards update|
upgrade failed, new package's postrm|postrm.d|$kver|failed-upgrade 6.1.27-1|0|tvcards update|
upgrade undone, old files back|postrm.d|$kver|abort-upgrade 6.1.27-1|0|tvcards update|
installation undone|postrm.d|$kver|abort-install|0|tvcards update --exclude-kernel $kver|
files taken by another package|postrm.d|$kver|disappear linux-image-x 1|0|tvcards update|
package removed|removed/postinst.d|$kver|configure|0||
package removed, kernel removed|removed/postrm.d|$kver|remove|0||
CASES
exit $status
