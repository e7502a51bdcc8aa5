#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# mkimage.sh ROOT.tar DEB SAA7134LIST DIR [rebind]: the test system of one boot in
# DIR: the root file system with the package installed by dpkg and the boot
# report added, as an ext4 image (DIR/root.img), and its kernel and
# initramfs (DIR/vmlinuz, DIR/initrd.img). SAA7134LIST, unless empty, is
# added as an administrator adds a board: as /etc/tvdetect/saa7134data.list,
# followed by tvcards update. With rebind, the boot check applies status's
# fix of the driver link and reports status again.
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

root=$dir/root
rm -rf "$root" "$dir/root.img"
mkdir -p "$root"
tar -xpf "$roottar" -C "$root"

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
