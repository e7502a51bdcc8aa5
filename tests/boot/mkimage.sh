#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# mkimage.sh ROOT.tar DEB SAA7134LIST DIR [rebind]: the test system of one boot in
# DIR: the root file system with the package installed by dpkg and the boot
# report added, as an ext4 image (DIR/root.img), and its kernel and
# initramfs (DIR/vmlinuz, DIR/initrd.img). SAA7134LIST, unless empty, is
# added as an administrator adds a board: as /etc/tvdetect/saa7134data.list,
# followed by tvcards update. With rebind, the boot check applies status's
# fixes of the driver link and then of the board, loads the card's sound and
# DVB modules and reports status after each, and the node exporter's
# textfile directory is there for the metrics timer.
set -euo pipefail
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/../..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"

roottar=$1
deb=$2
list=$3
dir=$4
rebind=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
# A board of saa7134's list, with DVB and no tuner.
standin_board='Philips TOUGH DVB-T reference design'

root=$dir/root
rm -rf "$root" "$dir/root.img"
mkdir -p "$root"
tar -xpf "$roottar" -C "$root"

if [ "$rebind" = rebind ]; then
	# pci.ids names the stand-in's subsystem (QEMU's 1af4:1100 under
	# 8086:100e) as it names a real card whose ids the driver's table
	# lacks: with the name of a board in saa7134's list. Status then ranks
	# candidates from that list and its board fix names one, which the boot
	# check applies. The board has DVB and no tuner, and nothing of its
	# own to set up beyond the demodulator that saa7134-dvb looks for on
	# I2C: it is safe on the e1000.
	ids=$root/usr/share/misc/pci.ids
	awk -v name="$standin_board" '
		/^\t100e  / { dev = 1; print; next }
		/^\t[^\t]/ { dev = 0 }
		dev && !done && /^\t\t1af4 1100  / { print "\t\t1af4 1100  " name; done = 1; next }
		{ print }
		END { exit !done }' "$ids" >"$ids.new" ||
		die "no subsystem 1af4:1100 of 8086:100e in the image's pci.ids"
	mv "$ids.new" "$ids"
	# The node exporter's package made its textfile directory, where the
	# metrics timer writes.
	[ -d "$root/var/lib/prometheus/node-exporter" ] ||
		die "the node exporter's package made no /var/lib/prometheus/node-exporter"
elif [ -e "$root/lib/systemd/system/prometheus-node-exporter.service" ]; then
	# Only boot a has the node exporter and its directory.
	ln -sf /dev/null "$root/etc/systemd/system/prometheus-node-exporter.service"
	rm -rf "$root/var/lib/prometheus/node-exporter"
fi

# Installed as on a running system: maintainer scripts run inside, with
# /proc, but nothing may start there. The host's /sys stays outside, so
# that nothing in the image is taken from the host's devices.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
cp "$deb" "$root/tmp/"
in_root "$root" dpkg -i "/tmp/${deb##*/}" >"$dir/dpkg.log" 2>&1 ||
	{ cat "$dir/dpkg.log" >&2; die "dpkg -i ${deb##*/} failed"; }
rm -f "$root/usr/sbin/policy-rc.d" "$root/tmp/${deb##*/}"

if [ -n "$list" ]; then
	mkdir -p "$root${tvdetect_listing_dir}"
	cp "$list" "$root${tvdetect_listing_dir}/${tvdetect_family2_table}.list"
	in_root "$root" tvcards update >>"$dir/dpkg.log" 2>&1 ||
		{ cat "$dir/dpkg.log" >&2; die "tvcards update failed"; }
fi

install -m 755 "$here/bootcheck" "$root/usr/local/sbin/bootcheck"
# The facts for bootcheck, which runs where there is no source tree.
mkdir -p "$root/usr/local/lib/bootcheck"
cmake -DFACTS_SH="$root/usr/local/lib/bootcheck/facts.sh" -P "$facts_top/cmake/facts.cmake" ||
	die "cannot write the facts for bootcheck"
[ "$rebind" != rebind ] || : >"$root/etc/bootcheck.rebind"
if [ -e "$root/lib/systemd/system/multi-user.target" ] && [ -e "$root/sbin/init" ] &&
	[ "$(readlink -f "$root/sbin/init")" = "$(readlink -f "$root/lib/systemd/systemd")" ]; then
	sed -e "s|@TVDETECT_UNIT@|$tvdetect_unit|" -e "s|@TVDETECT_HWCONF_UNIT@|$tvdetect_hwconf_unit|" \
		"$here/bootcheck.service.in" >"$root/etc/systemd/system/bootcheck.service"
	chmod 644 "$root/etc/systemd/system/bootcheck.service"
	mkdir -p "$root/etc/systemd/system/multi-user.target.wants"
	ln -sf ../bootcheck.service "$root/etc/systemd/system/multi-user.target.wants/bootcheck.service"
	# No login prompt in the middle of the report.
	ln -sf /dev/null "$root/etc/systemd/system/serial-getty@ttyS0.service"
else
	install -m 755 "$here/bootcheck.init" "$root/etc/init.d/bootcheck"
	chroot "$root" update-rc.d bootcheck defaults >>"$dir/dpkg.log" 2>&1 ||
		{ cat "$dir/dpkg.log" >&2; die "update-rc.d bootcheck failed"; }
fi

cp "$root/boot/"vmlinuz-* "$dir/vmlinuz"
cp "$root/boot/"initrd.img-* "$dir/initrd.img"
# Room for what the boot writes.
size=$(($(du -sm "$root" | cut -f1) + 256))
mkfs.ext4 -q -F -L root -d "$root" "$dir/root.img" "${size}M" >/dev/null
rm -rf "$root"
