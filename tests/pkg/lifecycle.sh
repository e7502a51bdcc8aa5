#!/usr/bin/env bash
# lifecycle.sh ROOT.tar OLD.deb NEW.deb DIR: the package's life on a fresh
# Debian system, every dpkg run with its standard input closed, so that any
# question it would ask fails the run:
#   1.0.0 installed, one of its tables changed by hand;
#   upgraded: the board added by hand is still routed;
#   a kernel whose alias list binds one chip more, and its hook: routed;
#   a board in /etc/tvdetect, tvcards update: routed;
#   reinstalled; the kernel removed and its hook run: its chip is gone, the
#   local board stays;
#   purged: the tables, the unit links and the hooks are gone.
# Prints each step and exits 1 at the first that fails.
set -euo pipefail

roottar=$1
old=$2
new=$3
dir=$4
root=$dir/root

say() { printf '  %s\n' "$*"; }
fail() {
	printf 'lifecycle.sh: %s\n' "$*" >&2
	exit 1
}

rm -rf "$root" "$dir/dpkg.log" "$dir/hooks.log"
mkdir -p "$root"
tar -xpf "$roottar" -C "$root"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
cp "$old" "$root/tmp/old.deb"
cp "$new" "$root/tmp/new.deb"

# in_root CMD...: CMD in the system, with /proc, standard input closed.
in_root() {
	unshare --mount --propagation private sh -c '
		mount -t proc proc "$1/proc" && shift && exec chroot "$@"' \
		_ "$root" "$root" "$@" </dev/null
}
dpkg_run() {
	in_root dpkg "$@" >>"$dir/dpkg.log" 2>&1 ||
		{ tail -n 30 "$dir/dpkg.log" >&2; fail "dpkg $* failed"; }
}

# routed VENDOR DEVICE DRIVER: tvdetect, on a hardware list holding that
# one device, writes the start script for DRIVER ("none": writes none).
routed() {
	printf 'class: OTHER\nbus: PCI\nvendorId: %s\ndeviceId: %s\nsubVendorId: 0000\nsubDeviceId: 0000\n' \
		"$1" "$2" >"$root/etc/sysconfig/hwconf"
	rm -f "$root/etc/rc.d/tv.sh"
	in_root /usr/sbin/tvdetect >/dev/null 2>&1 || true
	if [ "$3" = none ]; then
		[ ! -e "$root/etc/rc.d/tv.sh" ] ||
			fail "$1:$2 is routed to $(tr -d '\n' <"$root/etc/rc.d/tv.sh"), not to no driver"
	else
		printf '\nmodprobe %s\n' "$3" | cmp -s - "$root/etc/rc.d/tv.sh" ||
			fail "$1:$2 is not routed to $3"
	fi
}
header() { head -c 68 "$root/etc/recovery/$1" | tail -c 64 | tr -d '\0'; }

say "install 1.0.0"
dpkg_run -i /tmp/old.deb
# A board of the administrator's, added to the binary table as 1.0.0's
# manual said: dump, one line more, build.
{
	in_root tvcards dump /etc/recovery/cx88data
	echo '1234:5678 * "a board added by hand"'
} >"$root/tmp/cx88.list"
in_root tvcards build /tmp/cx88.list -o /etc/recovery/cx88data >/dev/null
routed 1234 5678 cx8800

say "upgrade to $(dpkg-deb -f "$new" Version)"
dpkg_run -i /tmp/new.deb
routed 1234 5678 cx8800
routed 14f1 8800 cx8800

# A kernel whose saa7134 binds one chip more than the shipped data knows.
kver=6.1.0-99-test
say "install kernel $kver"
mkdir -p "$root/lib/modules/$kver/kernel"
{
	cat "$root/usr/share/tvdetect/modules.alias"
	echo 'alias pci:v00001131d00007199sv*sd*bc*sc*i* saa7134'
} >"$root/lib/modules/$kver/modules.alias"
routed 1131 7199 none
in_root /etc/kernel/postinst.d/tvdetect "$kver" >>"$dir/hooks.log" 2>&1 ||
	fail "the kernel's installation hook failed"
routed 1131 7199 saa7134
case $(header saa7134data) in
*"$kver"*) ;;
*) fail "saa7134data's header does not name $kver: $(header saa7134data)" ;;
esac

say "a board in /etc/tvdetect/bttdata.list"
mkdir -p "$root/etc/tvdetect"
echo '4321:8765 * "a board of this system"' >"$root/etc/tvdetect/bttdata.list"
in_root tvcards update >>"$dir/hooks.log" 2>&1 || fail "tvcards update failed"
routed 4321 8765 bttv

say "reinstall"
dpkg_run -i /tmp/new.deb
routed 1234 5678 cx8800
routed 1131 7199 saa7134
routed 4321 8765 bttv

say "remove kernel $kver"
# As dpkg -r leaves it: the package's files gone, depmod's still there.
rm -rf "$root/lib/modules/$kver/kernel"
in_root /etc/kernel/postrm.d/tvdetect "$kver" >>"$dir/hooks.log" 2>&1 ||
	fail "the kernel's removal hook failed"
routed 1131 7199 none
routed 4321 8765 bttv
routed 1234 5678 cx8800

say "purge"
dpkg_run --purge tvdetect
for t in bttdata cx88data saa7134data; do
	[ ! -e "$root/etc/recovery/$t" ] || fail "purge left /etc/recovery/$t"
done
left=$(cd "$root" && { find etc lib/systemd usr/lib/systemd \( -name '*tvdetect*' -o -path '*/kernel/*/tvdetect' \) \
	! -path 'etc/tvdetect' ! -path 'etc/tvdetect/*' 2>/dev/null || true; })
[ -z "$left" ] || fail "purge left: $left"
[ -f "$root/etc/tvdetect/bttdata.list" ] || fail "purge removed the administrator's /etc/tvdetect/bttdata.list"
say "done"
