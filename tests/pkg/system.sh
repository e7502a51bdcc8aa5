# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash disable=SC2154 # the facts, set by tests/support/facts.sh
# Helpers of the life-cycle tests, on the system unpacked at $root; source
# it after setting root and defining fail. Commands run in that system
# through scripts/lib.sh's in_root, with standard input closed, so that any
# question dpkg would ask fails the run.

# shellcheck source=scripts/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
: "${root:?set root before sourcing system.sh}"

# The marks tvcards writes and the paths, from facts.list.
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "${BASH_SOURCE[0]}")/../..
# shellcheck source=/dev/null # the facts, from facts.list
. "$facts_top/tests/support/facts.sh"

# Each step indented, under the stage's own lines.
say() { printf '  %s\n' "$*"; }

# routed VENDOR DEVICE DRIVER: tvdetect, on a hardware list holding that
# one device, writes the start script for DRIVER ("none": writes none).
routed() {
	printf 'class: OTHER\nbus: PCI\nvendorId: %s\ndeviceId: %s\nsubVendorId: 0000\nsubDeviceId: 0000\n' \
		"$1" "$2" >"$root${tvdetect_hwconf}"
	rm -f "$root${tvdetect_start_script}"
	in_root "$root" /usr/sbin/tvdetect >/dev/null 2>&1 || true
	if [ "$3" = none ]; then
		[ ! -e "$root${tvdetect_start_script}" ] ||
			fail "$1:$2 is routed to $(tr -d '\n' <"$root${tvdetect_start_script}"), not to no driver"
	else
		printf '\nmodprobe %s\n' "$3" | cmp -s - "$root${tvdetect_start_script}" ||
			fail "$1:$2 is not routed to $3"
	fi
}

# made_from WHAT...: each table's header, as tvcards dump shows it, says
# that tvcards update made it from one WHAT: the kernels, as it names them,
# or "shipped aliases".
made_from() {
	local t info w
	for t in "${tvdetect_family0_table}" "${tvdetect_family1_table}" "${tvdetect_family2_table}"; do
		info=$(in_root "$root" tvcards dump "${tvdetect_table_dir}/$t" | sed -n 's/^@info "\(.*\)"$/\1/p')
		for w in "$@"; do
			case $info in
			"$tvcards_update_mark$w, pci.ids"*) continue 2 ;;
			esac
		done
		fail "$t's header is '$info', not of tvcards update from $1"
	done
}
