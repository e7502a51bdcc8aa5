#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# units_check.sh BUILD_DIR: installs the build into a temporary root and has
# systemd-analyze verify the boot units and the metrics' timer there. Every command they run must be
# an executable in that root; any message, even about an unknown key, which
# systemd-analyze only warns about, is a failure. Then each unit's sandbox:
# an overall exposure above 2.0 under systemd-analyze security fails.
set -eu
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/../..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

# With the build's own prefix, which the units name the programs under.
DESTDIR=$root cmake --install "$build" >"$root/install.log" 2>&1 ||
	{ cat "$root/install.log"; exit 1; }
units=$(find "$root" -name "${tvdetect_unit}" -path '*/systemd/system/*' -exec dirname {} \;)
[ -n "$units" ] || { echo "the build installs no ${tvdetect_unit}"; exit 1; }
# The targets and services they are ordered against come from the host's
# systemd.
cp -rn /lib/systemd/system/. "$units/"
services="${tvdetect_hwconf_unit} ${tvdetect_unit} ${tvdetect_metrics_unit}"
set --
for unit in $services "${tvdetect_metrics_timer}"; do set -- "$@" "$units/$unit"; done
systemd-analyze verify --man=no --root="$root" "$@" >"$root/verify" 2>&1 ||
	{ cat "$root/verify"; echo "systemd-analyze verify failed"; exit 1; }
if [ -s "$root/verify" ]; then
	cat "$root/verify"
	echo "systemd-analyze verify has complaints"
	exit 1
fi
for unit in $services; do
	status=0
	systemd-analyze security --offline=true --threshold=20 --root="$root" \
		"$units/$unit" >"$root/security" 2>&1 || status=$?
	grep 'Overall exposure level' "$root/security" ||
		{ cat "$root/security"; echo "$unit: no exposure level"; exit 1; }
	[ "$status" = 0 ] || { cat "$root/security"; echo "$unit: exposure above 2.0"; exit 1; }
done
