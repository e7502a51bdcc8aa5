#!/usr/bin/env bash
# mkbuildroot.sh ARCH SUITE CONTROL TARBALL: a minimal SUITE root of ARCH for
# building the source package, as a tarball made by mmdebstrap from this
# machine's apt sources: the buildd variant (build-essential), the build
# dependencies of the debian/control CONTROL installed by apt-get build-dep,
# rpmbuild for the .rpm, and a user "builder" owning /build, where the
# builds happen.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

arch=$1
suite=$2
control=$3
tarball=$4
sources=$(apt_sources) || die "no Debian $suite apt sources on this machine"
deps=$(mktemp -d)
trap 'rm -rf "$deps"' EXIT
mkdir "$deps/debian"
cp "$control" "$deps/debian/control"

tmp=${tarball%.tar}.part.tar
rm -f "$tmp"
mmdebstrap --quiet --arch="$arch" --variant=buildd --include=rpm \
	--aptopt='APT::Install-Recommends "false"' \
	--customize-hook='mkdir -p "$1/build/deps"' \
	--customize-hook="copy-in $deps/debian /build/deps" \
	--customize-hook='chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q /build/deps' \
	--customize-hook='chroot "$1" apt-get clean' \
	--customize-hook='rm -rf "$1/build/deps" "$1"/var/lib/apt/lists/*' \
	--customize-hook='chroot "$1" useradd --home-dir /build --no-create-home --shell /bin/sh builder' \
	--customize-hook='chroot "$1" chown builder: /build' \
	"$suite" "$tmp" "$sources"
mv "$tmp" "$tarball"
