#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# lifecycle.sh ROOT.tar OLD.deb NEW.deb KERNEL1.deb KERNEL2.deb DIR: the
# package's life on a fresh Debian system (ROOT.tar, with kmod and
# linux-base), with two of Debian's own kernel packages (KERNEL1 the older),
# every dpkg run with its standard input closed, so that any question it
# would ask fails the run:
#   1.0.0 installed, one of its tables changed by hand;
#   upgraded: the board added by hand is still routed, now from
#   /etc/tvdetect/cx88data.list;
#   the two kernels installed by dpkg (their postinst runs depmod and the
#   hook): the tables name them;
#   a board in /etc/tvdetect, tvcards update: routed; reinstalled;
#   a kernel built here, installed and removed by hand with its hooks (the
#   only one whose alias list binds a chip more): routed, then not;
#   the older kernel removed (its modules.alias stays), purged, installed
#   again, then both purged: the tables name the kernels left, then come back
#   to the shipped aliases;
#   purged: the tables, the unit links, the hooks and the directories only
#   the package held are gone; the administrator's listing and a hardware
#   list that tvcards did not write stay.
# Prints each step and exits 1 at the first that fails; dpkg's output and the
# hooks' are in DIR/dpkg.log.
set -euo pipefail

roottar=$1
old=$2
new=$3
kdeb1=$4
kdeb2=$5
dir=$6
root=$dir/root

fail() {
	printf 'lifecycle.sh: %s\n' "$*" >&2
	exit 1
}

# A kernel package's version as uname -r gives it: linux-image-VERSION-unsigned.
kernel_of() {
	local p
	p=$(dpkg-deb -f "$1" Package)
	p=${p#linux-image-}
	echo "${p%-unsigned}"
}
k1=$(kernel_of "$kdeb1")
k2=$(kernel_of "$kdeb2")
[ "$k1" != "$k2" ] || fail "the two kernel packages are of one kernel, $k1"

# shellcheck source=tests/pkg/system.sh
. "$(dirname "$0")/system.sh"

rm -rf "$root" "$dir/dpkg.log"
mkdir -p "$root"
tar -xpf "$roottar" -C "$root"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
cp "$old" "$root/tmp/old.deb"
cp "$new" "$root/tmp/new.deb"
cp "$kdeb1" "$root/tmp/kernel1.deb"
cp "$kdeb2" "$root/tmp/kernel2.deb"

dpkg_run() {
	echo "== dpkg $*" >>"$dir/dpkg.log"
	in_root "$root" dpkg "$@" >>"$dir/dpkg.log" 2>&1 ||
		{ tail -n 30 "$dir/dpkg.log" >&2; fail "dpkg $* failed"; }
}
# The kernels' packages need an initramfs tool, which nothing here uses.
kernel_run() { dpkg_run --force-depends "$@"; }
hook() {
	echo "== $*" >>"$dir/dpkg.log"
	in_root "$root" "$@" >>"$dir/dpkg.log" 2>&1 || fail "$* failed"
}

# Debian's kernel names are long: a header names as many as fit beside
# pci.ids's version, newest first, then "+N"; where not even one fits, it
# gives their number.
one=("$k2" "1 kernel")
both=("$k2 +1" "2 kernels")

say "install 1.0.0"
dpkg_run -i /tmp/old.deb
# A board of the administrator's, added to the binary table as 1.0.0's
# manual said: dump, one line more, build.
{
	in_root "$root" tvcards dump "${tvdetect_family1_path}"
	echo '1234:5678 * "a board added by hand"'
} >"$root/tmp/cx88.list"
in_root "$root" tvcards build /tmp/cx88.list -o "${tvdetect_family1_path}" >/dev/null
routed 1234 5678 cx8800

say "upgrade to $(dpkg-deb -f "$new" Version)"
dpkg_run -i /tmp/new.deb
made_from "shipped aliases"
routed 1234 5678 cx8800
routed 14f1 8800 cx8800
grep -q '^1234:5678 ' "$root${tvdetect_listing_dir}/${tvdetect_family1_table}.list" ||
	fail "the board added by hand is not in ${tvdetect_listing_dir}/${tvdetect_family1_table}.list"
# adopt made the directory here; the package holds it all the same, so that
# a system without 1.0.0's tables has it too.
in_root "$root" dpkg-query -S "${tvdetect_listing_dir}" 2>/dev/null | grep -qx "tvdetect: ${tvdetect_listing_dir}" ||
	fail "the package does not hold ${tvdetect_listing_dir}"

say "install kernel $k1 ($(dpkg-deb -f "$kdeb1" Version))"
kernel_run -i /tmp/kernel1.deb
made_from "$k1" "1 kernel"
routed 1131 7133 saa7134
say "install kernel $k2 ($(dpkg-deb -f "$kdeb2" Version))"
kernel_run -i /tmp/kernel2.deb
made_from "${both[@]}"
routed 1234 5678 cx8800

say "a board in ${tvdetect_listing_dir}/${tvdetect_family0_table}.list"
# As the documentation has it: the package made the directory.
in_root "$root" sh -c "echo '4321:8765 * \"a board of this system\"' >>${tvdetect_listing_dir}/${tvdetect_family0_table}.list" ||
	fail "the documented echo >>${tvdetect_listing_dir}/${tvdetect_family0_table}.list fails"
hook tvcards update
routed 4321 8765 bttv

say "reinstall"
dpkg_run -i /tmp/new.deb
made_from "${both[@]}"
routed 1234 5678 cx8800
routed 4321 8765 bttv

# A kernel built and installed here (make modules_install), whose saa7134
# binds one chip more than Debian's: no package serves it, so its hooks are
# run as its installation would. Its name sorts first.
kx=9.9.9-local
say "install and remove kernel $kx by hand"
mkdir -p "$root/lib/modules/$kx/kernel"
cp "$root/lib/modules/$k2/modules.order" "$root/lib/modules/$kx/"
{
	cat "$root/lib/modules/$k2/modules.alias"
	echo 'alias pci:v00001131d00007199sv*sd*bc*sc*i* saa7134'
} >"$root/lib/modules/$kx/modules.alias"
routed 1131 7199 none
hook /etc/kernel/postinst.d/tvdetect "$kx" "/boot/vmlinuz-$kx"
routed 1131 7199 saa7134
case $(in_root "$root" tvcards dump "${tvdetect_family2_path}" | sed -n 's/^@info //p') in
*"$tvcards_update_mark$kx "*) ;;
*) fail "${tvdetect_family2_table}'s header does not name $kx first" ;;
esac
rm -rf "$root/lib/modules/$kx"
hook /etc/kernel/postrm.d/tvdetect "$kx" "/boot/vmlinuz-$kx"
made_from "${both[@]}"
routed 1131 7199 none
routed 4321 8765 bttv

say "remove kernel $k1"
kernel_run -r "linux-image-$k1-unsigned"
# What makes the point: the package's files are gone, depmod's stay.
if [ ! -f "$root/lib/modules/$k1/modules.alias" ] || [ -e "$root/lib/modules/$k1/modules.order" ]; then
	fail "dpkg -r of $k1 left other files than depmod's: $(cd "$root/lib/modules/$k1" && echo *)"
fi
made_from "${one[@]}"
routed 1131 7133 saa7134
routed 1234 5678 cx8800
routed 4321 8765 bttv
say "purge kernel $k1"
kernel_run --purge "linux-image-$k1-unsigned"
[ ! -e "$root/lib/modules/$k1" ] || fail "the purge of $k1 left /lib/modules/$k1"
made_from "${one[@]}"
say "install kernel $k1 again"
kernel_run -i /tmp/kernel1.deb
made_from "${both[@]}"
say "purge both kernels"
kernel_run --purge "linux-image-$k1-unsigned" "linux-image-$k2-unsigned"
made_from "shipped aliases"
routed 1131 7133 saa7134
routed 14f1 8800 cx8800
routed 1234 5678 cx8800
routed 4321 8765 bttv

say "purge"
dpkg_run --purge tvdetect
for t in "${tvdetect_family0_table}" "${tvdetect_family1_table}" "${tvdetect_family2_table}"; do
	[ ! -e "$root${tvdetect_table_dir}/$t" ] || fail "purge left ${tvdetect_table_dir}/$t"
done
left=$(cd "$root" && { find etc lib/systemd usr/lib/systemd \( -name '*tvdetect*' -o -path '*/kernel/*/tvdetect' \) \
	! -path 'etc/tvdetect' ! -path 'etc/tvdetect/*' 2>/dev/null || true; })
[ -z "$left" ] || fail "purge left: $left"
[ -f "$root${tvdetect_listing_dir}/${tvdetect_family0_table}.list" ] || fail "purge removed the administrator's ${tvdetect_listing_dir}/${tvdetect_family0_table}.list"
# The hardware list is the test's, not tvcards': it stays, and its
# directory; the start script's and the tables' directories, which only
# the package held, go.
[ -f "$root$tvdetect_hwconf" ] || fail "purge removed $tvdetect_hwconf, which tvcards did not write"
for d in "$(dirname "$tvdetect_start_script")" "$(dirname "${tvdetect_tables%% *}")"; do
	[ ! -e "$root$d" ] || fail "purge left $d, holding: $(ls -A "$root$d")"
done
say "done"
