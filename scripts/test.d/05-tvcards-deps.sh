# What the card table tool, its tests, man pages, packages and boot files
# need.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"

need_pkgs pkg-config libpci-dev pci.ids nlohmann-json3-dev man-db groff-base \
	dpkg-dev file rpm lintian shellcheck systemd
