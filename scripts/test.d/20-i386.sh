# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# The target architecture: tvdetect and the whole test suite built with -m32
# and run there, with the same tests as the native build.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../lib.sh"

need_pkgs g++-multilib libpci-dev:i386 libstdc++6:i386
out=${TVDETECT_OUT:-$top/out}
mkdir -p "$out"
PKG_CONFIG_LIBDIR=$i386_pkg_config configure_build "$out/i386" "${i386_args[@]}"
bin=$out/i386/tvdetect

readelf -h "$bin" | grep -q 'Machine:.*80386' ||
	die "$bin is not an i386 program"
# The card table tool names cards through the i386 libpci.
readelf -d "$out/i386/tvcards/tvcards" | grep -q 'NEEDED.*libpci\.so' ||
	die "the i386 tvcards is built without libpci"

# The test runner replaces /etc with a tmpfs holding only the case's files,
# so the i386 loader finds libc without /etc/ld.so.cache. Check that first,
# so that a loader problem is not mistaken for failing tests.
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
mkdir "$empty/etc" "$empty/out"
sh "$top/tests/support/run-in-etc.sh" "$empty/etc" "$empty/out" "$bin" ||
	die "no private mount namespace for the i386 program"
{ printf "can't parse hw_conf_file ,please check!" | cmp -s - "$empty/out/stdout" &&
	[ "$(cat "$empty/out/status")" = 0 ]; } ||
	die "the i386 tvdetect does not run in an empty /etc: status $(cat "$empty/out/status"), stderr: $(cat "$empty/out/stderr")"

ctest --test-dir "$out/i386" --output-on-failure -j "$jobs"

# Same tests as x86_64: none may be missing from the i386 build.
if [ -d "$out/native" ]; then
	# Names only: a parameter without a printer shows as its bytes.
	list() {
		ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p' |
			sed 's/  # GetParam() = .*//' | sort
	}
	diff <(list "$out/native") <(list "$out/i386") >/dev/null ||
		die "the i386 and native builds do not have the same tests"
fi
