# shellcheck shell=sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the checks of this directory that run a case in a private
# /etc: in_etc NAME ETC OUT PROGRAM [ARG...] runs PROGRAM through
# tests/support/run-in-etc.sh and returns 0 when it ran; it ends the whole
# check with 77 (skipped) when no private mount namespace can be made,
# which only root is sure to have, and returns 1 on other failures.
run_in_etc=$(cd "$(dirname "$0")/../support" && pwd)/run-in-etc.sh
in_etc() {
	in_etc_name=$1
	shift
	sh "$run_in_etc" "$@"
	in_etc_status=$?
	if [ "$in_etc_status" = 125 ] && [ "$(id -u)" -ne 0 ]; then
		echo "no private mount namespace: skipped"
		exit 77
	fi
	[ "$in_etc_status" = 0 ] ||
		{ echo "$in_etc_name: run-in-etc.sh failed ($in_etc_status)"; return 1; }
}
