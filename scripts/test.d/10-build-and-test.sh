# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# shellcheck shell=bash
# The native build and the whole test suite, in a clone of the tree below a
# directory only root may enter, at a path of 150 characters, built in a
# directory inside it (native_build, scripts/lib.sh).
set -euo pipefail
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/../..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../lib.sh"

out=${TVDETECT_OUT:-$top/out}
mkdir -p "$out"
native_build "$out"
ctest --test-dir "$out/native" --output-on-failure -j "$jobs"

# Without libpci the card table tool still builds and makes the same default
# tables, with the names left empty.
configure_build "$out/nolibpci" -DTVCARDS_LIBPCI=OFF -DBUILD_TESTING=OFF
unnamed() {
	"$1/tvcards/tvcards" dump "$1/data/recovery/$2" | tail -n +2 |
		sed 's/ "\([^"\\]\|\\.\)*"/ ""/'
}
for t in "${tvdetect_family0_table}" "${tvdetect_family1_table}" "${tvdetect_family2_table}"; do
	diff <(unnamed "$out/native" "$t") <(unnamed "$out/nolibpci" "$t") >/dev/null ||
		die "without libpci, $t differs in more than its names"
done

# tvdetect by itself, as a minimal image builds it: a C++ compiler and CMake
# and nothing else. Every other package the build knows of is hidden from it,
# and there is no C compiler, so that a dependency that creeps in fails here.
hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON
	-DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON
	-DTVCARDS_PCI_IDS=/nonexistent/pci.ids)
configure_build "$out/alone" -DTVDETECT_TOOLS=OFF -DBUILD_TESTING=OFF \
	"${hidden[@]}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
	-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_C_COMPILER=/nonexistent/cc
built=$(cd "$out/alone" && find . -path ./CMakeFiles -prune -o -type f \
	\( -perm -u+x -o -name '*.a' \) -print)
[ "$built" = ./tvdetect ] || die "the tvdetect-only build made more than tvdetect: $built"
rm -rf "$out/alone-root"
DESTDIR=$out/alone-root cmake --install "$out/alone" --prefix /usr >/dev/null
installed=$(cd "$out/alone-root" && find . -type f | sort | paste -sd' ')
[ "$installed" = "./usr/sbin/tvdetect ./usr/share/man/man8/tvdetect.8" ] ||
	die "the tvdetect-only build installs: $installed"
# It does on the sample system exactly what the whole build's tvdetect does.
runs=$(mktemp -d)
trap 'rm -rf "$runs"' EXIT
for b in native alone; do
	mkdir "$runs/$b"
	sh "$top/tests/support/run-in-etc.sh" "$out/native/examples/etc" "$runs/$b" \
		"$out/$b/tvdetect" || die "no private mount namespace for tvdetect"
done
{ grep -qx 'success i=2' "$runs/alone/stdout" && diff -r "$runs/native" "$runs/alone"; } ||
	die "the tvdetect-only build does not run the sample system like the whole build"
# Those runs' --inside, given by hand outside a namespace of their own,
# mounts nothing.
sh "$top/tests/support/inside_check.sh" || die "a script mounts over /etc outside a namespace of its own"

# Its tests, without the tools: every test of tvdetect itself is there.
configure_build "$out/alone-tests" -DTVDETECT_TOOLS=OFF "${hidden[@]}"
[ ! -e "$out/alone-tests/tvcards" ] || die "TVDETECT_TOOLS=OFF built tvcards"
for t in unit_tests e2e_tests robust/growing_file_tests robust/large_file_tests; do
	diff <("$out/native/tests/$t" --gtest_list_tests) \
		<("$out/alone-tests/tests/$t" --gtest_list_tests) >/dev/null ||
		die "$t has other tests without the tools"
done
ctest --test-dir "$out/alone-tests" --output-on-failure -j "$jobs"
