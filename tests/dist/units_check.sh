#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# units_check.sh BUILD_DIR: installs the build into a temporary root and has
# systemd-analyze verify the boot units and the metrics' timer there. Every command they run must be
# an executable in that root; any message, even about an unknown key, which
# systemd-analyze only warns about, is a failure. Then each unit's sandbox:
# an overall exposure above 2.0 under systemd-analyze security fails, and so
# does any one setting it finds open that is not in the unit's table below
# (or one of the table's that it no longer finds open): a sandbox directive
# dropped moves the overall figure only a little. The paths a unit may
# write, which systemd-analyze does not weigh, are held to the table too.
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

# unit | what systemd-analyze security may find open, and nothing else | the
# paths it may write (ReadWritePaths=). Open in every unit: RootDirectory=
# (each reads the host's own system), User= (root owns what each writes),
# RestrictAddressFamilies=~AF_UNIX (the journal, the system bus),
# DeviceAllow= (the read-only RTC that DevicePolicy=closed keeps) and UMask=
# (what each writes is for all to read). Besides, the detection loads the
# modules (@module, CAP_SYS_MODULE, ProtectKernelModules=, and @privileged
# with it), keeps the capability in the host's user namespace
# (PrivateUsers=) and reads the kernel's release (ProcSubset=); the metrics
# look at the device nodes (PrivateDevices=), read modules.alias
# (ProtectKernelModules=) and the kernel's release (ProcSubset=).
common="DeviceAllow= RestrictAddressFamilies=~AF_UNIX RootDirectory=/RootImage= UMask= User=/DynamicUser="
while IFS='|' read -r unit open writes; do
	systemd-analyze security --offline=true --root="$root" --json=short "$units/$unit" >"$root/security.json" 2>&1 ||
		{ cat "$root/security.json"; echo "$unit: systemd-analyze security failed"; exit 1; }
	# shellcheck disable=SC2086 # one word a setting
	printf '%s\n' $common $open | sort >"$root/open.want"
	python3 -c 'import json, sys
for check in json.load(open(sys.argv[1])):
    if check["set"] is False:
        print(check["name"])' "$root/security.json" | sort >"$root/open.got" ||
		{ cat "$root/security.json"; echo "$unit: no settings in systemd-analyze security's JSON"; exit 1; }
	diff -u "$root/open.want" "$root/open.got" >"$root/open.diff" ||
		{ cat "$root/open.diff"; echo "$unit: systemd-analyze security finds other settings open than these (-) above (+)"; exit 1; }
	sed -n 's/^ReadWritePaths=//p' "$units/$unit" | sort | paste -sd' ' >"$root/writes.got"
	echo "$writes" | cmp -s - "$root/writes.got" ||
		{ echo "$unit: writes $(cat "$root/writes.got"), not $writes"; exit 1; }
done <<UNITS
${tvdetect_unit}|CapabilityBoundingSet=~CAP_SYS_MODULE PrivateUsers= ProcSubset= ProtectKernelModules= SystemCallFilter=~@module SystemCallFilter=~@privileged|${tvdetect_start_script_dir} -${tvdetect_state_dir}
${tvdetect_hwconf_unit}||${tvdetect_hwconf_dir}
${tvdetect_metrics_unit}|PrivateDevices= ProcSubset= ProtectKernelModules=|-/var/lib/prometheus/node-exporter
UNITS
