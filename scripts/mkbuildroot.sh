#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# mkbuildroot.sh ARCH SUITE CONTROL TARBALL: a minimal SUITE root of ARCH for
# building the source package, as a tarball made by mmdebstrap: the buildd
# variant (build-essential), the build dependencies of the debian/control
# CONTROL installed by apt-get build-dep, rpmbuild for the .rpm with
# elfutils (rpm's find-debuginfo strips with its eu-strip), and a user
# "builder" owning /build, where the builds happen.
#
# bookworm, the suite this machine runs, comes from this machine's apt
# sources, and with its backports, as Debian builds its backports: the
# build takes debhelper from there (the units under /usr need 13.11.6, where
# bookworm has 13.11.4), everything else from bookworm itself. Another suite
# comes from mmdebstrap's default mirror of it, with its updates and
# security, which this machine's apt configuration reaches.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"

arch=$1
suite=$2
control=$3
tarball=$4
mirror=()
backports=()
if [ "$suite" = bookworm ]; then
	sources=$(apt_sources) || die "no Debian $suite apt sources on this machine"
	uri=$(apt_uris "$sources" | grep -v security | head -n 1)
	[ -n "$uri" ] || die "no Debian mirror in $sources"
	mirror=("$sources" "deb $uri $suite-backports main")
	backports=(--customize-hook="printf 'Package: debhelper libdebhelper-perl\nPin: release n=$suite-backports\nPin-Priority: 500\n' >\"\$1/etc/apt/preferences.d/debhelper\"")
fi
deps=$(mktemp -d)
trap 'rm -rf "$deps"' EXIT
mkdir "$deps/debian"
cp "$control" "$deps/debian/control"

tmp=${tarball%.tar}.part.tar
rm -f "$tmp"
# shellcheck disable=SC2016 # "$1", the root, is the hooks' own argument
mmdebstrap --quiet --arch="$arch" --variant=buildd --include=rpm,elfutils \
	--aptopt='APT::Install-Recommends "false"' \
	--customize-hook='mkdir -p "$1/build/deps"' \
	--customize-hook="copy-in $deps/debian /build/deps" \
	${backports[@]+"${backports[@]}"} \
	--customize-hook='chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q /build/deps' \
	--customize-hook='chroot "$1" apt-get clean' \
	--customize-hook='rm -rf "$1/build/deps" "$1"/var/lib/apt/lists/*' \
	--customize-hook='chroot "$1" useradd --home-dir /build --no-create-home --shell /bin/sh builder' \
	--customize-hook='chroot "$1" chown builder: /build' \
	"$suite" "$tmp" ${mirror[@]+"${mirror[@]}"}
mv "$tmp" "$tarball"
