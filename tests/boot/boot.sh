#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# boot.sh DIR LOG REPORT: boots the test system made by mkimage.sh in DIR
# under QEMU (TCG: a 32-bit kernel does not run under KVM here), serial
# console on LOG and the second serial port, where the boot check writes its
# report, on REPORT, and waits until it powers itself off. The e1000 network card is
# on the PCI bus, with no network behind it.
set -euo pipefail

dir=$1
log=$2
report=$3
limit=${TVDETECT_BOOT_TIMEOUT:-600}

rm -f "$log" "$report"
status=0
timeout "$limit" qemu-system-i386 -accel tcg -M pc -m 512 -smp 1 \
	-display none -monitor none -serial "file:$log" -serial "file:$report" -no-reboot \
	-kernel "$dir/vmlinuz" -initrd "$dir/initrd.img" \
	-append 'root=/dev/vda rw console=ttyS0 panic=-1' \
	-drive "file=$dir/root.img,if=virtio,format=raw" \
	-netdev user,id=net0,restrict=on -device e1000,netdev=net0 \
	</dev/null >"$dir/qemu.log" 2>&1 || status=$?
if [ "$status" = 124 ]; then
	echo "boot.sh: no power-off within ${limit}s" >&2
	exit 1
fi
[ "$status" = 0 ] || { cat "$dir/qemu.log" >&2; echo "boot.sh: qemu exited with $status" >&2; exit 1; }
