# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# leak checking on, on x86_64, and tvdetect's own tests on i386 too, the
# architecture it is made for: the first report of any kind fails the test
# it shows up in, including inside the end-to-end runs of the binary. The
# card table tool on i386 is stage 20's (its whole suite, unsanitized); its
# code is the same on both, and the sanitizers check it on x86_64.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../lib.sh"

need_pkgs g++-multilib libpci-dev:i386
out=${TVDETECT_OUT:-$top/out}
mkdir -p "$out"
# Unoptimised: every access the program's code makes is there to be
# checked, and the builds take half the time. The optimised code is what
# the other builds test.
sanitize=("-DTVDETECT_SANITIZE=address,undefined" -DCMAKE_BUILD_TYPE=Debug)
configure_build "$out/asan" "${sanitize[@]}"
PKG_CONFIG_LIBDIR=$i386_pkg_config configure_build "$out/asan-i386" \
	"${sanitize[@]}" "${i386_args[@]}" -DTVDETECT_TOOLS=OFF

# tvdetect exits with 1 after a good run, so a report must exit otherwise.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:exitcode=99:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=99
export LSAN_OPTIONS=exitcode=99
# The runs in a private /etc have no ld.so.cache, and the i386 loader looks
# only in the multiarch directories: the sanitizer runtimes must be there,
# not only in /usr/lib32.
need_pkgs libasan8:i386 libubsan1:i386
for build in asan asan-i386; do
	say "sanitizers: $build"
	ctest --test-dir "$out/$build" --output-on-failure -j "$jobs"
done
