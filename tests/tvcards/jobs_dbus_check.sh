#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# jobs_dbus_check.sh TVCARDS SYSTEMD: the boot jobs' results as status reads them
# from systemd over D-Bus, outside a boot: a stand-in systemd
# (systemd_mock.py, python3-dbusmock on a private system bus) serves the two
# boot units, and status' metrics give each one's exit status, success and
# exit time, in seconds of systemd's microseconds. Runs in a private mount
# namespace with a tmpfs over /etc (nothing of the host's is read there)
# and over /run, where systemd's mark says it booted the system. Skips (77)
# where TVCARDS is built without libsystemd (SYSTEMD 0), and without
# python3-dbusmock, dbus-daemon or such a namespace.
here=$(dirname "$(realpath "$0")")
if [ "${1:-}" != --inside ]; then
	tvcards=$(realpath "$1")
	if [ "${2:-}" != 1 ]; then
		echo "skipped: tvcards is built without libsystemd"
		exit 77
	fi
	if ! /usr/bin/python3 -c 'import dbusmock' 2>/dev/null; then
		echo "skipped: python3-dbusmock is not installed"
		exit 77
	fi
	ns="unshare -r -m"
	[ "$(id -u)" -ne 0 ] || ns="unshare --mount --propagation private"
	if ! $ns true 2>/dev/null; then
		echo "skipped: no private mount namespace ($ns)"
		exit 77
	fi
	# The bus and the stand-in start before the namespace, where the bus
	# daemon finds what it reads under /etc; only status runs inside.
	# The hardware list's job kept another probe's list (3, a success);
	# the detection's failed.
	# shellcheck disable=SC2034 # read by tests/support/facts.sh
	facts_top=$here/../..
	# shellcheck source=tests/support/facts.sh
	. "$facts_top/tests/support/facts.sh" || exit 1
	# The bus and python3-dbusmock leave their files in TMPDIR: one of
	# this test's own, removed after.
	work=$(mktemp -d) || exit 1
	# shellcheck disable=SC2086 # the namespace's command line
	TMPDIR=$work /usr/bin/python3 "$here/systemd_mock.py" \
		"${tvdetect_hwconf_unit}=loaded,inactive,success,3,1767500000123456" \
		"${tvdetect_unit}=loaded,failed,exit-code,1,1767500001999999" \
		-- $ns sh "$0" --inside "$tvcards"
	status=$?
	rm -rf "$work"
	exit "$status"
fi
tvcards=$2
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$here/../..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh" || exit 1
# shellcheck source=scripts/mount-ns.sh
. "$facts_top/scripts/mount-ns.sh" || exit 1
if ! mounts_are_private; then
	echo "jobs_dbus_check.sh: --inside: not in a mount namespace of its own; nothing mounted"
	exit 1
fi
mount -t tmpfs tvdetect-test /etc || exit 1
mount -t tmpfs tvdetect-test /run || exit 1
mkdir -p /run/systemd/system || exit 1

# What the host's bus holds decides status' own exit status, not the
# jobs' series held here.
got=$("$tvcards" status --prometheus)
want="tvdetect_boot_jobs_known 1
tvdetect_boot_job_ran{unit=\"${tvdetect_hwconf_unit}\"} 1
tvdetect_boot_job_ran{unit=\"${tvdetect_unit}\"} 1
tvdetect_boot_job_succeeded{unit=\"${tvdetect_hwconf_unit}\"} 1
tvdetect_boot_job_succeeded{unit=\"${tvdetect_unit}\"} 0
tvdetect_boot_job_exit_code{unit=\"${tvdetect_hwconf_unit}\"} 3
tvdetect_boot_job_exit_code{unit=\"${tvdetect_unit}\"} 1
tvdetect_boot_job_exited_timestamp_seconds{unit=\"${tvdetect_hwconf_unit}\"} 1767500000
tvdetect_boot_job_exited_timestamp_seconds{unit=\"${tvdetect_unit}\"} 1767500001"
jobs=$(printf '%s\n' "$got" | grep '^tvdetect_boot_job')
if [ "$jobs" != "$want" ]; then
	printf 'the boot jobs status gives:\n%s\nnot:\n%s\n' "$jobs" "$want"
	exit 1
fi
