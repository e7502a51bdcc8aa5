#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# install-deps.sh [--check] [test|sample|bench]: installs the Debian
# packages that the test command (scripts/test.sh, the default), the sample
# run (scripts/run-sample.sh) or the benchmark (bench/run.sh) needs, with
# the i386 architecture added to dpkg for the -m32 builds. As root it adds
# and installs what is missing; otherwise, or with --check, it names what
# is missing and fails. Nothing else in the tree installs packages: this is
# the one list.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"

# Every build: the compiler, CMake (and ninja, which the test command's
# builds use) and GoogleTest; pci.ids, which the default card tables are
# made from; unshare (util-linux), for the runs in a private /etc.
build=(g++ make cmake ninja-build libgtest-dev pci.ids util-linux)
# The card table tool: libpci for the names, nlohmann-json, libsystemd
# (status asks systemd for the boot jobs).
tools=(pkg-config libpci-dev nlohmann-json3-dev libsystemd-dev)
# The tool's and the boot integration's tests: lspci (pciutils), the
# independent reader the hwconf tests hold the tool to; the man pages, the
# bash completion, the units (systemd-analyze), the packages' contents
# (dpkg-deb, rpm, file, lintian); python3-jsonschema, the validator that
# holds status --json to its schema in doc/; promtool (prometheus) for the
# status metrics and the alert rules; python3-dbusmock, the stand-in
# systemd on a private bus that status reads the boot jobs from.
tool_tests=(pciutils python3-jsonschema man-db groff-base bash-completion systemd sysvinit-utils dpkg-dev file rpm lintian
	prometheus python3-dbusmock)
# The -m32 builds: the multilib compiler, the i386 libpci (multiarch), and
# the C++ and sanitizer runtimes where the i386 loader finds them in a
# private /etc, without ld.so.cache; readelf (binutils) checks the result.
i386=(g++-multilib libpci-dev:i386 libstdc++6:i386 libasan8:i386 libubsan1:i386 binutils)
# The checks: valgrind; fuzzing with clang 14 and the libFuzzer and
# sanitizer runtimes of that very version; static analysis; git for the
# file lists and the clean clone.
checks=(valgrind clang-14 libclang-rt-14-dev clang clang-tidy clang-format cppcheck shellcheck git)
# The stages that run only as root: the package builds (sbuild in build
# roots that mmdebstrap makes, uidmap for its unshare backend), their logs'
# hardening flags (blhc), lintian, rpmlint, the packaged i386 tvcards (libsystemd0),
# the upstream release and its watch file (gnupg, xz-utils, devscripts'
# uscan, faketime, python3's HTTP server), reproducibility (reprotest,
# faketime, disorderfs, diffoscope), the life cycle (piuparts), autopkgtest's
# unshare backend (uidmap), the boots under QEMU (e2fsprogs for the image,
# jq for tvcards status --json), the kernel images and modules that the
# kernel messages stage unpacks (xz-utils, zstd).
as_root=(sbuild mmdebstrap blhc gnupg xz-utils devscripts faketime python3 reprotest disorderfs arch-test debian-archive-keyring rpmlint cpio init-system-helpers
	libsystemd0:i386 diffoscope-minimal piuparts autopkgtest uidmap
	qemu-system-x86 e2fsprogs coreutils jq xz-utils zstd)
# bench/run.sh: GNU time, the -m32 build of tvdetect, and
# dpkg-buildflags for the flags the package is built with.
bench=(time g++-multilib dpkg-dev)

check=
if [ "${1:-}" = --check ]; then
	check=1
	shift
fi
what=${1:-test}
arch=
case $what in
test)
	pkgs=("${build[@]}" "${tools[@]}" "${tool_tests[@]}" "${i386[@]}" "${checks[@]}")
	[ "$(id -u)" -ne 0 ] || pkgs+=("${as_root[@]}")
	arch=i386
	;;
sample) pkgs=("${build[@]}" "${tools[@]}") ;;
bench) pkgs=("${build[@]}" "${tools[@]}" "${bench[@]}") ;;
*) die "unknown set: $what (test, sample or bench)" ;;
esac

if [ -n "$arch" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
	if [ "$(id -u)" -ne 0 ] || [ -n "$check" ]; then
		die "dpkg does not take $arch packages (as root: scripts/install-deps.sh $what)"
	fi
	say "dpkg --add-architecture $arch"
	dpkg --add-architecture "$arch"
fi
absent=$(missing_pkgs "${pkgs[@]}")
[ -n "$absent" ] || exit 0
if [ "$(id -u)" -ne 0 ] || [ -n "$check" ]; then
	die "missing Debian packages: $absent (as root: scripts/install-deps.sh $what)"
fi

# Other sessions on the machine may hold dpkg's lock for a while.
apt=(apt-get -o DPkg::Lock::Timeout=600 -q)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
say "apt-get update"
"${apt[@]}" update >"$log" 2>&1 || { cat "$log"; die "apt-get update failed"; }
say "installing $absent"
read -r -a names <<<"$absent"
DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends "${names[@]}" \
	>"$log" 2>&1 || { cat "$log"; die "could not install: $absent"; }
absent=$(missing_pkgs "${pkgs[@]}")
[ -z "$absent" ] || die "still not installed: $absent"
