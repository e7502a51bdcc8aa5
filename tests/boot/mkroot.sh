#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# mkroot.sh INIT TARBALL: a minimal bookworm i386 system booted by INIT
# (systemd or sysvinit), with its kernel and initramfs, as a tarball made by
# mmdebstrap from this machine's apt sources.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"

init=$1
tarball=$2
# Under systemd also the node exporter, whose textfile collector reads the
# metrics the package's timer writes (boot a; the others mask it); under
# sysvinit the system log, where the init script sends tvdetect's lines
# (rsyslog, whose init script sysvinit-core's recommended
# orphan-sysvinit-scripts brings).
case $init in
systemd) initpkg=systemd-sysv,prometheus-node-exporter ;;
sysvinit) initpkg=sysvinit-core,orphan-sysvinit-scripts,rsyslog ;;
*) die "unknown init: $init" ;;
esac
# What the package needs besides the C and C++ libraries, so that it can be
# installed with dpkg alone; jq for the boot check, which takes the fixes
# from status's JSON.
pkgs=$initpkg,kmod,udev,linux-image-686,initramfs-tools,libpci3,pci.ids,jq

sources=$(apt_sources) || die "no Debian bookworm apt sources on this machine"

tmp=${tarball%.tar}.part.tar
rm -f "$tmp"
# shellcheck disable=SC2016 # "$1", the root, is the hooks' own argument
mmdebstrap --quiet --arch=i386 --variant=apt --include="$pkgs" \
	--aptopt='APT::Install-Recommends "false"' \
	--dpkgopt='path-exclude=/usr/share/doc/*' \
	--dpkgopt='path-exclude=/usr/share/man/*' \
	--dpkgopt='path-exclude=/usr/share/locale/*' \
	--customize-hook='echo tvdetect-boot >"$1/etc/hostname"' \
	--customize-hook='printf "/dev/vda / ext4 rw 0 0\n" >"$1/etc/fstab"' \
	bookworm "$tmp" "$sources"
mv "$tmp" "$tarball"
