# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# The package on the real target: fresh bookworm i386 systems with the
# bookworm i386 .deb installed by dpkg, each booted under QEMU with its own
# kernel and initramfs and checked from inside by a report on the serial
# console (tests/boot). The boots:
#   a  systemd, a board for QEMU's e1000 in /etc/tvdetect/saa7134data.list and
#      tvcards update: the hardware list is written from the bus, tv.sh
#      loads saa7134; then status's fix of the driver link binds the real
#      saa7134 to the e1000, and status tells the board it logged; its fix
#      of the board, pasted, makes the driver take the board it names; the
#      real saa7134-alsa and saa7134-dvb are loaded; the metrics timer
#      writes the card's series where the node exporter reads them
#   b  systemd, the tables as the installation made them from the image's
#      kernel (their header names its version): no tv.sh, no TV driver
#   c  as a, booted with sysvinit through the init script
# Each boot also records what its detection decided and says it once: on
# the console (boot c, the init script's line), in the journal or the
# system log with tvdetect's own lines; status shows the record.
# The root file systems are cached in out/boot/cache, keyed by the script
# that makes them; the serial logs stay in out/boot/<boot>.serial.log, the
# reports in out/boot/<boot>.report.log, and what a user sees of the boot's
# detection in out/boot/<boot>.seen.txt: the console's lines of the boot
# (not the kernel's), journalctl -u tvdetect or the system log's lines, and
# status' line about the last boot.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../lib.sh"

root_or_skip "the boot test"
need_cmds mmdebstrap qemu-system-i386 mkfs.ext4 jq cmake promtool
out=${TVDETECT_OUT:-$top/out}
dir=$out/boot
cache=$dir/cache
mkdir -p "$cache"
boot=$top/tests/boot


if [ -n "${TVDETECT_BOOT_DEB:-}" ]; then
	deb=$TVDETECT_BOOT_DEB
else
	# bookworm's build (a backport's version): trixie has no i386 kernel.
	bash "$top/scripts/packages.sh" --suite bookworm i386 >"$dir/packages.log" 2>&1 ||
		{ cat "$dir/packages.log"; die "scripts/packages.sh --suite bookworm i386 failed"; }
	deb=$(grep '/packages/bookworm/tvdetect_[^/]*_i386\.deb$' "$dir/packages.log" | tail -n 1)
	[ -n "$deb" ] || { cat "$dir/packages.log"; die "scripts/packages.sh --suite bookworm i386 made no .deb"; }
fi
[ -f "$deb" ] || die "no package $deb"
say "package: ${deb##*/}"

pids=()
work=$(mktemp -d)
# A boot still running when the stage stops is stopped with it: its
# timeout passes the signal on to QEMU.
cleanup() {
	local p
	for p in "${pids[@]}"; do
		pkill -TERM -P "${p%%:*}" 2>/dev/null || true
		kill "${p%%:*}" 2>/dev/null || true
	done
	rm -rf "$work"
}
trap cleanup EXIT

# Both roots at once when both are missing; a change of the script makes
# them anew.
key=$(sha256sum "$boot/mkroot.sh" | cut -c1-16)
for init in systemd sysvinit; do
	tarball=$cache/root-$init-$key.tar
	[ -f "$tarball" ] && continue
	find "$cache" -name "root-$init-*" ! -name "root-$init-$key.tar" -delete
	say "making the $init root file system (mmdebstrap)"
	bash "$boot/mkroot.sh" "$init" "$tarball" >"$dir/mkroot-$init.log" 2>&1 &
	pids+=("$!:$init")
done
t0=$(date +%s)
for p in "${pids[@]}"; do
	wait "${p%%:*}" || { cat "$dir/mkroot-${p#*:}.log"; die "mmdebstrap of the ${p#*:} root failed"; }
done
[ ${#pids[@]} -eq 0 ] || say "root file systems made in $(($(date +%s) - t0)) s"

# The board that stands in for a card, added as an administrator adds one.
echo '8086:100e * "QEMU e1000, standing in for a card"' >"$work/standin.list"

# name init listing driver-expected rebind
cases=(
	"a systemd $work/standin.list saa7134 rebind"
	"b systemd - none -"
	"c sysvinit $work/standin.list saa7134 -"
)
pids=()
for c in "${cases[@]}"; do
	read -r name init list _ rebind <<<"$c"
	[ "$list" = - ] && list=
	mkdir -p "$dir/$name"
	bash "$boot/mkimage.sh" "$cache/root-$init-$key.tar" "$deb" "$list" "$dir/$name" "$rebind" ||
		die "cannot make the image of boot $name"
	(
		start=$(date +%s)
		bash "$boot/boot.sh" "$dir/$name" "$dir/$name.serial.log" "$dir/$name.report.log" &&
			status=0 || status=$?
		echo "$(($(date +%s) - start))" >"$dir/$name/seconds"
		exit "$status"
	) &
	pids+=("$!")
done

# seen NAME INIT SERIAL REPORT: what a user of boot NAME sees of its
# detection.
seen() {
	local from
	if [ "$2" = sysvinit ]; then
		echo "# the console of boot $1 (the kernel's messages left out)"
		tr -d '\r' <"$3" | grep -a -v '^\[ *[0-9]*\.[0-9]*\]' | grep -a -v '^BOOTCHECK' || true
		from=syslog
		echo "# /var/log/syslog, its lines of tvdetect"
	else
		from=journal
		echo "# journalctl -b -u tvdetect"
	fi
	tr -d '\r' <"$4" | sed -n "s/^.*BOOTCHECK $from| //p"
	echo "# tvcards status, its line about the last boot"
	tr -d '\r' <"$4" | sed -n 's/^.*BOOTCHECK status| \(last boot: \)/\1/p'
}

failed=0
i=0
for c in "${cases[@]}"; do
	read -r name init _ driver rebind <<<"$c"
	log=$dir/$name.serial.log
	report=$dir/$name.report.log
	status=0
	wait "${pids[$i]}" || status=1
	i=$((i + 1))
	say "boot $name ($init, expects ${driver/none/no TV driver}): $(cat "$dir/$name/seconds" 2>/dev/null || echo ?) s"
	if [ "$status" = 0 ] && bash "$boot/check.sh" "$report" "$init" "$driver" "$rebind" "$log"; then
		tr -d '\r' <"$report" | grep -a -o 'BOOTCHECK .*' |
			grep -a -v '^BOOTCHECK \(hwconf\|rebound-kmsg\|metrics-unit\|metrics-timer\|scrape\|journal\|syslog\|record\)|' || true
		seen "$name" "$init" "$log" "$report" >"$dir/$name.seen.txt"
		say "boot $name: what a user sees of its detection in $dir/$name.seen.txt"
		rm -rf "${dir:?}/$name"
		continue
	fi
	rm -f "$dir/$name/root.img"
	echo "boot $name failed; serial log: $log, report: $report"
	tail -n 40 "$log" 2>/dev/null || true
	failed=1
done
pids=()
[ "$failed" = 0 ] || die "the boot test failed (serial logs in $dir)"
say "the package works at boot"
