#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# inside_check.sh: the scripts that run themselves again with --inside in a
# mount namespace of their own, to put a tmpfs over /etc there
# (tests/support/run-in-etc.sh, bench/run.sh), refuse --inside given by
# hand in the host's namespace: they exit non-zero before they mount
# anything. Their mount is a stub first on PATH that records its call and
# fails, so that a missing check shows here as a recorded call, never as a
# tmpfs over the host's /etc. Run in the host's mount namespace.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$top/scripts/mount-ns.sh"
if mounts_are_private; then
	echo "inside_check.sh: already in a mount namespace of its own: run it in the host's" >&2
	exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/tree" "$work/out"
cat >"$work/bin/mount" <<EOF
#!/bin/sh
echo "mount \$*" >>"$work/mount.calls"
exit 32
EOF
chmod 755 "$work/bin/mount"
etc_mounts() { grep -c '^[^ ]* /etc ' /proc/self/mounts; }
before=$(etc_mounts)

status=0
# Each script, given --inside by hand.
for name in run-in-etc.sh bench/run.sh; do
	case $name in
	run-in-etc.sh) set -- sh "$top/tests/support/run-in-etc.sh" --inside "$work/tree" "$work/out" true ;;
	bench/run.sh) set -- bash "$top/bench/run.sh" --inside "$work/out" "$work" ;;
	esac
	rm -f "$work/mount.calls"
	got=0
	PATH=$work/bin:$PATH "$@" >"$work/stdout" 2>"$work/stderr" </dev/null || got=$?
	if [ "$got" = 0 ]; then
		echo "$name: --inside in the host's namespace exits 0"
		status=1
	fi
	if [ -e "$work/mount.calls" ]; then
		echo "$name: --inside in the host's namespace mounts: $(cat "$work/mount.calls")"
		status=1
	fi
	grep -q 'not in a mount namespace of its own' "$work/stderr" ||
		{ echo "$name: no word of the refusal: $(cat "$work/stderr")"; status=1; }
	[ "$(etc_mounts)" = "$before" ] || { echo "$name: the mounts on /etc changed"; status=1; }
done

# The stub sees what a script mounts in a namespace of its own: a check
# that refused there too, or a stub that PATH does not reach, shows here.
if [ "$(id -u)" -eq 0 ]; then
	set -- unshare --mount --propagation private
else
	set -- unshare -r -m
fi
rm -f "$work/mount.calls"
PATH=$work/bin:$PATH "$@" sh "$top/tests/support/run-in-etc.sh" --inside "$work/tree" "$work/out" true \
	>/dev/null 2>&1 </dev/null
got=$?
if [ "$got" != 125 ] || ! grep -q '^mount -t tmpfs .* /etc$' "$work/mount.calls" 2>/dev/null; then
	echo "run-in-etc.sh in a namespace of its own: status $got, mount calls: $(cat "$work/mount.calls" 2>/dev/null)"
	status=1
fi
[ "$status" = 0 ] && echo "--inside is refused in the host's mount namespace"
exit $status
