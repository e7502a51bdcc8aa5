#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# Runs tvdetect once for each hardware list /etc/boards/0 ... N-1, each time
# as /etc/sysconfig/hwconf and with no start script before it, and prints
# "=I" and then the start script the run left, if any. It rewrites files in
# /etc, so it runs only where /etc is the tmpfs that
# tests/support/run-in-etc.sh mounts in a mount namespace of its own.
# Usage: route_boards.sh TVDETECT N
set -eu
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/../..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
# There /etc holds the test's files only: a program reached through
# /etc/alternatives (awk) is not found, grep is.
if ! grep -q '^tvdetect-test /etc tmpfs ' /proc/self/mounts; then
	echo "route_boards.sh: /etc is not the tests' own tmpfs" >&2
	exit 125
fi
tvdetect=$1
n=$2
i=0
while [ "$i" -lt "$n" ]; do
	cp "/etc/boards/$i" "${tvdetect_hwconf}"
	rm -f "${tvdetect_start_script}"
	status=0
	"$tvdetect" >/dev/null 2>&1 || status=$?
	if [ "$status" != 1 ]; then
		echo "route_boards.sh: board $i: tvdetect ended with status $status" >&2
		exit 1
	fi
	printf '=%s\n' "$i"
	if [ -e "${tvdetect_start_script}" ]; then
		cat "${tvdetect_start_script}"
	fi
	i=$((i + 1))
done
