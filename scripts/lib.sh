# SPDX-License-Identifier: GPL-2.0-or-later
# Helpers shared by the build and test scripts; source it, do not run it.

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

say() { printf '==> %s\n' "$*"; }
die() { printf '%s: %s\n' "${0##*/}" "$*" >&2; exit 1; }

# need_pkgs PKG...: makes sure the Debian packages are installed; installs
# them when run as root, names them otherwise.
apt_updated=
need_pkgs() {
	local missing=() p
	for p in "$@"; do
		dpkg-query -W -f='${Status}' "$p" 2>/dev/null |
			grep -q 'install ok installed' || missing+=("$p")
	done
	[ ${#missing[@]} -eq 0 ] && return 0
	if [ "$(id -u)" -ne 0 ]; then
		die "missing Debian packages: ${missing[*]} (run as root to install them, or: sudo apt-get install ${missing[*]})"
	fi
	if [ -z "$apt_updated" ]; then
		say "apt-get update"
		apt-get update -qq || die "apt-get update failed"
		apt_updated=1
	fi
	say "installing ${missing[*]}"
	DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
		die "could not install: ${missing[*]}"
}

# root_or_skip WHAT: a stage that needs root (mmdebstrap, chroot) ends here
# with a word when it is not run as root; in CI it must run.
root_or_skip() {
	[ "$(id -u)" -eq 0 ] && return 0
	[ -z "${CI:-}" ] || die "$1 must run as root in CI"
	say "$1 skipped: it needs root (mmdebstrap, chroot)"
	exit 0
}

# need_foreign_arch ARCH: lets dpkg install packages of ARCH (such as
# libpci-dev:i386) next to the host's; as root only, like need_pkgs.
need_foreign_arch() {
	dpkg --print-foreign-architectures | grep -qx "$1" && return 0
	[ "$(id -u)" -eq 0 ] || die "dpkg does not take $1 packages (as root: dpkg --add-architecture $1)"
	say "dpkg --add-architecture $1"
	dpkg --add-architecture "$1" || die "could not add the architecture $1"
	apt_updated=
}

# Packages every build needs (pci.ids: the default card tables are made
# from it).
base_pkgs=(g++ cmake make libgtest-dev util-linux pci.ids)

# The -m32 build, with the i386 libpci (multiarch) for the card table tool,
# and the C++ runtime where the i386 loader finds it without ld.so.cache.
i386_pkgs=(g++-multilib pkg-config libpci-dev:i386 libstdc++6:i386)
i386_args=(-DCMAKE_CXX_FLAGS=-m32 -DCMAKE_C_FLAGS=-m32
	-DCMAKE_EXE_LINKER_FLAGS=-m32 -DTVCARDS_LIBPCI=ON)
i386_pkg_config=/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig

# configure_build DIR [CMAKE ARGS...]: configures and builds in DIR.
configure_build() {
	local dir=$1
	shift
	cmake -S "$top" -B "$dir" -DTVDETECT_WERROR=ON "$@" >"$dir.configure.log" 2>&1 ||
		{ cat "$dir.configure.log"; die "configure failed in $dir"; }
	cmake --build "$dir" -j "$jobs" >"$dir.build.log" 2>&1 ||
		{ cat "$dir.build.log"; die "build failed in $dir"; }
}

# apt_sources: prints the path of this machine's Debian bookworm apt
# sources (a one-line list or a deb822 file), for mmdebstrap.
apt_sources() {
	local f
	for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list; do
		[ -s "$f" ] && grep -q 'bookworm' "$f" && grep -q '/debian' "$f" && { echo "$f"; return 0; }
	done
	return 1
}

# source_tar FILE MTIME: the files of the tree that git knows of (tracked, or new
# and not ignored) as a tarball that depends on their contents and modes
# only, not on where the tree is or when it was checked out: each file's
# time is MTIME (seconds since the epoch).
source_tar() {
	git -C "$top" ls-files -z --cached --others --exclude-standard |
		(cd "$top" && while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done) |
		tar -C "$top" --null -T - --sort=name --mtime="@$2" --owner=0 --group=0 \
			--numeric-owner --mode=go-w -cf "$1"
}
