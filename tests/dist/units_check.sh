#!/bin/sh
# units_check.sh BUILD_DIR: installs the build into a temporary root and has
# systemd-analyze verify the boot units there. Every command they run must be
# an executable in that root; any message, even about an unknown key, which
# systemd-analyze only warns about, is a failure.
set -eu
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR=$root cmake --install "$build" --prefix /usr >"$root/install.log" 2>&1 ||
	{ cat "$root/install.log"; exit 1; }
units=$root/usr/lib/systemd/system
# The targets and services they are ordered against come from the host's
# systemd.
cp -rn /lib/systemd/system/. "$units/"
systemd-analyze verify --man=no --root="$root" \
	"$units/tvdetect-hwconf.service" "$units/tvdetect.service" >"$root/verify" 2>&1 ||
	{ cat "$root/verify"; echo "systemd-analyze verify failed"; exit 1; }
if [ -s "$root/verify" ]; then
	cat "$root/verify"
	echo "systemd-analyze verify has complaints"
	exit 1
fi
