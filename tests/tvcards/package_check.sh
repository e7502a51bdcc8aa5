#!/bin/sh
# package_check.sh BUILD_DIR: builds the .deb and the .rpm from BUILD_DIR and
# checks that each holds exactly the two programs, their man pages and the
# default card tables, these as configuration files.
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G "DEB;RPM" -B "$work" --config "$build/CPackConfig.cmake" \
	>"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/*.deb)
rpm=$(ls "$work"/*.rpm)

cat >"$work/conffiles" <<LIST
/etc/recovery/bttdata
/etc/recovery/cx88data
/etc/recovery/saa7134data
LIST
cat "$work/conffiles" - >"$work/want" <<LIST
/usr/bin/tvcards
/usr/sbin/tvdetect
/usr/share/man/man1/tvcards.1
/usr/share/man/man8/tvdetect.8
LIST

# Files only, no directories.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' |
	sort >"$work/deb"
rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" 2>/dev/null |
	awk '$1 !~ /^d/ { print $2 }' | sort >"$work/rpm"

status=0
for kind in deb rpm; do
	if ! diff -u "$work/want" "$work/$kind"; then
		echo "the $kind package does not hold exactly the expected files"
		status=1
	fi
done
# The programs must be executable where they land.
dpkg-deb -c "$deb" | grep -q '^-rwxr-xr-x .* \./usr/sbin/tvdetect$' ||
	{ echo "tvdetect is not executable in the deb"; status=1; }
# dpkg keeps a local edit of a conffile; rpm's %config(noreplace) shows as
# the flags "cn".
dpkg-deb -I "$deb" conffiles | sort | diff -u "$work/conffiles" - ||
	{ echo "the deb's conffiles are not the card tables"; status=1; }
rpm -qp --qf '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' "$rpm" 2>/dev/null |
	awk '$1 == "cn" { print $2 }' | sort | diff -u "$work/conffiles" - ||
	{ echo "the rpm's %config(noreplace) files are not the card tables"; status=1; }
# The tables in the packages are the build's.
dpkg-deb -x "$deb" "$work/root"
for t in bttdata cx88data saa7134data; do
	cmp -s "$work/root/etc/recovery/$t" "$build/data/recovery/$t" ||
		{ echo "the deb's /etc/recovery/$t is not the build's"; status=1; }
done
dpkg-deb -f "$deb" Package | grep -qx tvdetect ||
	{ echo "the deb is not named tvdetect"; status=1; }
exit $status
