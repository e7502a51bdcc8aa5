#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# changelog_check.sh SOURCE VERSION CMAKE: the version check of the Debian
# changelog (cmake/changelog_version.cmake) on a table of newest entries,
# then the whole configure of SOURCE with its changelog's newest entry made
# a binNMU's, a snapshot's and another version's; and the .rpm's changelog
# (dist/rpm-changelog) of a changelog of every kind of entry, compared with
# the one expected beside it; and the spec file's version and %changelog,
# which must be the project's and that of debian/changelog's releases.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source=$1
version=$2
cmake=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

entry() {
	printf 'tvdetect (%s) unstable; urgency=medium\n\n  * An entry.\n\n' "$1"
	printf ' -- A Builder <builder@example.org>  Mon, 21 Dec 2026 04:00:00 +0000\n\n'
}

# version of the newest entry | accepted for 2.0.0 (yes/no)
while IFS='|' read -r v want; do
	entry "$v" >"$work/changelog"
	got=no
	"$cmake" -DCHANGELOG="$work/changelog" -DVERSION=2.0.0 \
		-P "$source/cmake/changelog_version.cmake" >"$work/out" 2>&1 && got=yes
	if [ "$got" != "$want" ]; then
		echo "$v: accepted for 2.0.0: $got, not $want"
		cat "$work/out"
		status=1
	fi
done <<CASES
2.0.0|yes
2.0.0-1|yes
2.0.0-1+b1|yes
2.0.0+b1|yes
2.0.0~bpo12+1|yes
2.0.0-1~bpo12+1|yes
2.0.0+git20270105.1a2b3c4|yes
2.0.0~20270105.1a2b3c4|yes
2.0.0+nmu1|yes
1:2.0.0-3|yes
2.0.1|no
2.0|no
2.0.0.1|no
12.0.0|no
2.0.0-1-2.0.1|no
1.9.9+2.0.0|no
CASES

# The whole configure, of SOURCE as it is but for the changelog: the tree's
# entries linked, debian/ a directory with a changelog of its own.
tree=$work/tree
mkdir -p "$tree/debian"
for f in "$source"/* "$source"/.clang-format; do
	[ -e "$f" ] && [ "${f##*/}" != debian ] && ln -s "$f" "$tree/${f##*/}"
done
for f in "$source"/debian/*; do
	[ "${f##*/}" != changelog ] && ln -s "$f" "$tree/debian/${f##*/}"
done
# newest entry's version | configures (yes/no)
while IFS='|' read -r v want; do
	{
		entry "$v"
		cat "$source/debian/changelog"
	} >"$tree/debian/changelog"
	rm -rf "$work/build"
	got=no
	"$cmake" -S "$tree" -B "$work/build" -DBUILD_TESTING=OFF >"$work/out" 2>&1 && got=yes
	if [ "$got" != "$want" ]; then
		echo "the configure with a newest entry $v: configured: $got, not $want"
		tail -n 20 "$work/out"
		status=1
	elif [ "$want" = no ] &&
		# CMake wraps its message to the width of the page: a long
		# path breaks it across lines.
		! tr -s '\n ' '  ' <"$work/out" | grep -q "the newest entry is of version"; then
		echo "the configure with a newest entry $v fails for another reason:"
		tail -n 20 "$work/out"
		status=1
	fi
done <<CASES
$version+b1|yes
$version+git20270105.1a2b3c4|yes
$version~bpo12+1|yes
$version.1|no
CASES

perl "$source/dist/rpm-changelog" "$here/changelog/changelog" >"$work/rpm-changelog" 2>&1
if ! cmp -s "$here/changelog/rpm-changelog" "$work/rpm-changelog"; then
	echo "dist/rpm-changelog does not write the expected changelog:"
	diff -u "$here/changelog/rpm-changelog" "$work/rpm-changelog"
	status=1
fi
# A trailer it cannot read fails, rather than losing the entry.
sed 's/^ -- \(.*\)  Sun, 03 Jan 2027.*/ -- \1  yesterday/' "$here/changelog/changelog" >"$work/bad"
if perl "$source/dist/rpm-changelog" "$work/bad" >"$work/out" 2>&1; then
	echo "dist/rpm-changelog accepts an entry without a date"
	status=1
fi
# The rpm build recipe's version is the program's, and its %changelog the releases of
# debian/changelog as dist/rpm-changelog writes them, word for word.
spec=$source/dist/tvdetect.spec
spec_version=$(sed -n 's/^Version: *//p' "$spec")
[ "$spec_version" = "$version" ] ||
	{ echo "dist/tvdetect.spec is of version $spec_version, not $version"; status=1; }
sed -n '/^%changelog$/,$p' "$spec" | tail -n +2 >"$work/spec-changelog"
perl "$source/dist/rpm-changelog" "$source/debian/changelog" >"$work/want-changelog"
if ! cmp -s "$work/want-changelog" "$work/spec-changelog"; then
	echo "the %changelog of dist/tvdetect.spec is not debian/changelog's releases (dist/rpm-changelog):"
	diff -u "$work/want-changelog" "$work/spec-changelog"
	status=1
fi
exit $status
