# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# The packages are reproducible: scripts/packages.sh for bookworm and trixie,
# amd64 and i386, once more, from a second copy of the tree at another path,
# later, with another umask, time zone and locale, gives the same .deb,
# -dbgsym .deb and .rpm of each suite, byte for byte, as the build in
# $TVDETECT_OUT/packages (stage 40's, or made now). What differs is shown by
# diffoscope. The build roots are shared.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../lib.sh"

root_or_skip "the reproducibility stage"

need_cmds diffoscope git
out=${TVDETECT_OUT:-$top/out}
suites=(bookworm trixie)
archs=(amd64 i386)
suite_args=()
for suite in "${suites[@]}"; do suite_args+=(--suite "$suite"); done
first=$(bash "$top/scripts/packages.sh" "${suite_args[@]}" "${archs[@]}")

again=$out/reproducible
rm -rf "$again"
tree=$again/another/place/tvdetect-copy
mkdir -p "$tree"
source_tar "$again/source.tar" "$(date +%s)"
tar -xf "$again/source.tar" -C "$tree"
rm "$again/source.tar"
git -C "$tree" init -q
git -C "$tree" add -A
say "building again in $tree"
second=$(cd "$tree" && umask 0077 && TZ=Pacific/Kiritimati LANG=C.UTF-8 LC_ALL=C.UTF-8 \
	TVDETECT_OUT=$again/out TVDETECT_ROOTS=${TVDETECT_ROOTS:-$out/roots} \
	bash scripts/packages.sh "${suite_args[@]}" "${archs[@]}")

failed=0
compared=0
while read -r pkg; do
	case $pkg in *.deb | *.rpm) ;; *) continue ;; esac
	# SUITE/FILE: both suites make an .rpm of the same name.
	name=${pkg#"$out/packages/"}
	other=$(grep -F -x "$again/out/packages/$name" <<<"$second") ||
		{ echo "the second build made no $name"; failed=1; continue; }
	compared=$((compared + 1))
	if cmp -s "$pkg" "$other"; then
		say "$name: identical"
		continue
	fi
	echo "$name differs between the two builds:"
	diffoscope --text - "$pkg" "$other" || true
	failed=1
done <<<"$first"
# A .deb, a -dbgsym .deb and an .rpm of each suite and architecture.
want=$((3 * ${#suites[@]} * ${#archs[@]}))
[ "$compared" = "$want" ] || { echo "compared $compared packages, not $want"; failed=1; }
[ "$failed" = 0 ] || die "the packages are not reproducible"
rm -rf "$again"
say "the packages are reproducible"
