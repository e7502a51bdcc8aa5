#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# build-in-root.sh SOURCE [DPKG-GENCHANGES OPTION]: run by scripts/packages.sh
# inside a build root, as the build user: builds the source package in the
# directory SOURCE with dpkg-buildpackage (the results land beside SOURCE),
# then the .rpm with CPack from the same build tree into /build/rpm.
set -eu
umask 022
cd "$1"
dpkg-buildpackage -F -us -uc ${2:+"$2"}
# The .rpm's build time is the newest changelog entry's, as the .deb's is.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -STimestamp)
export SOURCE_DATE_EPOCH
cd "obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)"
cpack -G RPM -B /build/rpm
