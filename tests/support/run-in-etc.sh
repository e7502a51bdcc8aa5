#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# run-in-etc.sh TREE OUTDIR PROGRAM [ARG...]
#
# Runs PROGRAM in a private mount namespace whose /etc is a new tmpfs holding
# a copy of TREE, so that a program with fixed paths under /etc can be tested
# without touching the host's. Leaves stdout, stderr, status and a copy of
# /etc/rc.d (when there is one) in OUTDIR. TVDETECT_TEST_WRAPPER, if set, is
# put before PROGRAM (valgrind, for example). TVDETECT_TEST_MERGE=1 sends
# both streams to OUTDIR/stdout, as a boot log would see them.
# Exit status 125 means the namespace could not be set up; --inside is
# how the script runs itself in the namespace, refused anywhere else.
if [ "$1" != --inside ]; then
	if [ "$(id -u)" -eq 0 ]; then
		exec unshare --mount --propagation private sh "$0" --inside "$@"
	fi
	exec unshare -r -m sh "$0" --inside "$@"
fi
shift
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/../..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh" || exit 125
# shellcheck source=scripts/mount-ns.sh
. "$(dirname "$0")/../../scripts/mount-ns.sh" || exit 125
if ! mounts_are_private; then
	echo "run-in-etc.sh: --inside: not in a mount namespace of its own; nothing mounted" >&2
	exit 125
fi
tree=$1
out=$2
shift 2
mount -t tmpfs tvdetect-test /etc || exit 125
cp -a "$tree/." /etc/ || exit 125
if [ "${TVDETECT_TEST_MERGE:-}" = 1 ]; then
	${TVDETECT_TEST_WRAPPER:-} "$@" >"$out/stdout" 2>&1 </dev/null
else
	${TVDETECT_TEST_WRAPPER:-} "$@" >"$out/stdout" 2>"$out/stderr" </dev/null
fi
echo $? >"$out/status"
if [ -e "$tvdetect_start_script_dir" ] || [ -L "$tvdetect_start_script_dir" ]; then
	cp -a "$tvdetect_start_script_dir" "$out/rc.d" || exit 125
fi
exit 0
