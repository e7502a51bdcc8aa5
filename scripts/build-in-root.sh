#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# build-in-root.sh SOURCE: run by scripts/packages.sh inside a build root,
# as the build user: builds the source package in the directory SOURCE as
# debian/rules does (the same flags as the .deb's), then the .rpm with
# CPack from that build tree into /build/rpm.
set -eu
umask 022
cd "$1"
debian/rules build
# The .rpm's build time is the newest changelog entry's, as the .deb's is.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -STimestamp)
export SOURCE_DATE_EPOCH
cd "obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)"
cpack -G RPM -B /build/rpm
