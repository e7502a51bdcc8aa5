# SPDX-License-Identifier: GPL-2.0-or-later
# What the card table tool, its tests, man pages, packages and boot files
# need.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"

# pciutils: lspci, the independent reader the hwconf tests hold the tool to.
# libsystemd-dev: tvcards status asks systemd for the boot jobs through it.
need_pkgs pkg-config libpci-dev pci.ids pciutils nlohmann-json3-dev man-db \
	libsystemd-dev bash-completion \
	groff-base dpkg-dev file rpm lintian shellcheck systemd
