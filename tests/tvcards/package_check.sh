#!/bin/sh
# package_check.sh BUILD_DIR: builds the .deb and the .rpm from BUILD_DIR and
# checks that each holds exactly the two programs and their man pages.
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G "DEB;RPM" -B "$work" --config "$build/CPackConfig.cmake" \
	>"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/*.deb)
rpm=$(ls "$work"/*.rpm)

cat >"$work/want" <<LIST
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
dpkg-deb -f "$deb" Package | grep -qx tvdetect ||
	{ echo "the deb is not named tvdetect"; status=1; }
exit $status
