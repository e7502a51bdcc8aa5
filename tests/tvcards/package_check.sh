#!/bin/sh
# package_check.sh BUILD_DIR: builds the .deb and the .rpm from BUILD_DIR and
# checks that each holds exactly the programs, their man pages, the boot
# integration, the documentation and the default card tables, with the files
# under /etc as configuration files, and the directories the boot writes
# into.
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G "DEB;RPM" -B "$work" --config "$build/CPackConfig.cmake" \
	>"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/*.deb)
rpm=$(ls "$work"/*.rpm)

# mode and path of every file
cat >"$work/want" <<LIST
-rwxr-xr-x /etc/init.d/tvdetect
-rw-r--r-- /etc/recovery/bttdata
-rw-r--r-- /etc/recovery/cx88data
-rw-r--r-- /etc/recovery/saa7134data
-rwxr-xr-x /usr/bin/tvcards
-rw-r--r-- /usr/lib/systemd/system/tvdetect-hwconf.service
-rw-r--r-- /usr/lib/systemd/system/tvdetect.service
-rwxr-xr-x /usr/lib/tvdetect/boot-detect
-rwxr-xr-x /usr/sbin/tvdetect
-rw-r--r-- /usr/share/doc/tvdetect/changelog.gz
-rw-r--r-- /usr/share/doc/tvdetect/copyright
-rw-r--r-- /usr/share/man/man1/tvcards.1.gz
-rw-r--r-- /usr/share/man/man8/tvdetect.8.gz
-rw-r--r-- /usr/share/tvdetect/modules.alias
LIST
awk '$2 ~ /^\/etc\// { print $2 }' "$work/want" >"$work/want.conf"
printf '%s\n' /etc/rc.d /etc/sysconfig >"$work/want.dirs"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $1, $6 }' |
	sort -k2 >"$work/deb"
rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" 2>/dev/null |
	awk '$1 !~ /^d/' | sort -k2 >"$work/rpm"
dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles | sort >"$work/deb.conf"
rpm -qpc "$rpm" 2>/dev/null | sort >"$work/rpm.conf"
dpkg-deb -c "$deb" | awk '$1 ~ /^d/ { sub(/^\./, "", $6); sub(/\/$/, "", $6); print $6 }' |
	grep -x -F -f "$work/want.dirs" >"$work/deb.dirs" || true
rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" 2>/dev/null |
	awk '$1 ~ /^d/ { print $2 }' | grep -x -F -f "$work/want.dirs" >"$work/rpm.dirs" || true

status=0
for kind in deb rpm; do
	diff -u "$work/want" "$work/$kind" ||
		{ echo "the $kind package does not hold exactly the expected files"; status=1; }
	diff -u "$work/want.conf" "$work/$kind.conf" ||
		{ echo "the $kind package does not mark exactly the files under /etc as configuration"; status=1; }
	diff -u "$work/want.dirs" "$work/$kind.dirs" ||
		{ echo "the $kind package lacks a directory that the boot writes into"; status=1; }
done
for script in postinst postrm; do
	dpkg-deb --ctrl-tarfile "$deb" | tar -tvf - "./$script" 2>/dev/null | grep -q '^-rwxr-xr-x' ||
		{ echo "the deb has no executable $script"; status=1; }
done
for scriptlet in postinstall preuninstall postuninstall; do
	rpm -qp --scripts "$rpm" 2>/dev/null | grep -q "^$scriptlet scriptlet" ||
		{ echo "the rpm has no $scriptlet scriptlet"; status=1; }
done
# The tables in the packages are the build's.
dpkg-deb -x "$deb" "$work/root"
for t in bttdata cx88data saa7134data; do
	cmp -s "$work/root/etc/recovery/$t" "$build/data/recovery/$t" ||
		{ echo "the deb's /etc/recovery/$t is not the build's"; status=1; }
done
dpkg-deb -f "$deb" Package | grep -qx tvdetect ||
	{ echo "the deb is not named tvdetect"; status=1; }
exit $status
