#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# changelog_check.sh SOURCE VERSION CMAKE PCI_IDS: the version check of the
# Debian changelog (cmake/changelog_version.cmake) on a table of newest
# entries, then the whole configure of SOURCE (with the pci.ids the build
# was given) with its changelog's newest entry made a binNMU's, a
# snapshot's and another version's; and the rpm build recipe's version,
# which must be the project's, and its %changelog, which must be the
# .rpm's own releases, checked on the recipe and on copies with a fault
# each.
set -u
source=$1
version=$2
cmake=$3
pci_ids=$4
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
	"$cmake" -S "$tree" -B "$work/build" -DBUILD_TESTING=OFF \
		-DTVCARDS_PCI_IDS="$pci_ids" >"$work/out" 2>&1 && got=yes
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

# rpm_changelog SPEC CHANGELOG: fails, saying why, unless the %changelog
# of the build recipe SPEC is the .rpm's own: entries "* Day Mon DD YYYY
# NAME <EMAIL> - VERSION-RELEASE" with a weekday that is the date's, newest
# first, each release once; the newest of the recipe's Version-Release;
# each of a version of the program that the Debian changelog CHANGELOG has
# (the .rpm's releases are the program's); each with its text, none of
# which speaks of Debian's packaging.
rpm_changelog() {
	spec_v=$(sed -n 's/^Version: *//p' "$1")
	spec_r=$(sed -n 's/^Release: *//p' "$1")
	versions=$(dpkg-parsechangelog -l "$2" --all --format rfc822 |
		sed -n 's/^Version: //p' | sed 's/^[0-9]*://; s/-[^-]*$//; s/[~+].*$//')
	sed -n '/^%changelog$/,$p' "$1" | tail -n +2 | {
		n=0 last='' prev='' lines=0 bad=
		while IFS= read -r line; do
			case $line in
			'* '*)
				[ "$n" = 0 ] || [ "$lines" -gt 0 ] || bad="the entry of $prev says nothing"
				n=$((n + 1)) lines=0
				vr=${line##* - }
				when=$(printf '%s\n' "$line" | cut -d' ' -f2-5)
				if ! printf '%s\n' "$line" | grep -Eq \
					'^\* [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{4} [^<>]+ <[^<>@ ]+@[^<>@ ]+> - [0-9][0-9.]*-[0-9]+$'; then
					bad="not an entry's first line: $line"
					break
				fi
				t=$(date -u -d "$(echo "$when" | cut -d' ' -f2-)" +%s 2>/dev/null) || t=
				if [ -z "$t" ] || [ "$(date -u -d "@$t" '+%a %b %d %Y')" != "$when" ]; then
					bad="not a date and its weekday: $when"
					break
				fi
				[ -z "$last" ] || [ "$t" -le "$last" ] || { bad="$vr is newer than the entry above it"; break; }
				[ "$n" != 1 ] || [ "$vr" = "$spec_v-$spec_r" ] ||
					{ bad="the newest entry is of $vr, not of the recipe's $spec_v-$spec_r"; break; }
				[ -z "$prev" ] || dpkg --compare-versions "$vr" lt "$prev" ||
					{ bad="$vr follows $prev"; break; }
				printf '%s\n' "$versions" | grep -qxF "${vr%-*}" ||
					{ bad="${vr%-*} is no version of the program (debian/changelog)"; break; }
				last=$t prev=$vr
				;;
			'') ;;
			*)
				lines=$((lines + 1))
				printf '%s\n' "$line" | grep -Eiq 'debhelper|dbgsym|backport|lintian|standards-version|\.deb\b|dpkg|bookworm|trixie' &&
					{ bad="the entry of $prev speaks of Debian's packaging: $line"; break; }
				;;
			esac
		done
		[ -n "$bad" ] || [ "$n" -gt 0 ] || bad="no entry"
		[ -n "$bad" ] || [ "$lines" -gt 0 ] || bad="the entry of $prev says nothing"
		[ -z "$bad" ] || { echo "$bad"; exit 1; }
	}
}

# The build recipe's version is the program's, and its %changelog the
# .rpm's own.
spec=$source/dist/tvdetect.spec
spec_version=$(sed -n 's/^Version: *//p' "$spec")
[ "$spec_version" = "$version" ] ||
	{ echo "dist/tvdetect.spec is of version $spec_version, not $version"; status=1; }
out=$(rpm_changelog "$spec" "$source/debian/changelog") ||
	{ echo "the %changelog of dist/tvdetect.spec: $out"; status=1; }
# And the check fails on what it is for: the recipe with one fault each,
# and what it says then.
# sed script | the fault | the check's word
while IFS='|' read -r script fault word; do
	sed "$script" "$spec" >"$work/spec"
	if cmp -s "$spec" "$work/spec"; then
		echo "the case \"$fault\" leaves the recipe as it is"
		status=1
	elif rpm_changelog "$work/spec" "$source/debian/changelog" >"$work/out"; then
		echo "the %changelog check accepts $fault"
		status=1
	elif ! grep -qF "$word" "$work/out"; then
		echo "the %changelog check, given $fault, says: $(cat "$work/out")"
		status=1
	fi
done <<CASES
s/^Release: .*/Release: 2/|a newest entry not of the recipe's release|not of the recipe's $version-2
s/^Release: .*/Release: 2/;/^%changelog\$/a * Tue Dec 22 2026 A Builder <builder@example.org> - $version-2\\n- Rebuilt for Debian 12 (bookworm-backports).\\n|an entry of the Debian packaging|speaks of Debian's packaging
s/^Version: .*/Version: 9.9.9/;/^%changelog\$/a * Tue Dec 22 2026 A Builder <builder@example.org> - 9.9.9-1\\n- A release that never was.\\n|a version the program never had|9.9.9 is no version
s/^Release: .*/Release: 2/;/^%changelog\$/a * Mon Dec 22 2026 A Builder <builder@example.org> - $version-2\\n- A wrong weekday.\\n|a wrong weekday|not a date and its weekday
s/^Release: .*/Release: 2/;/^%changelog\$/a * Sun Dec 20 2026 A Builder <builder@example.org> - $version-2\\n- Older than the next.\\n|an entry older than the one below it|is newer than the entry above it
s/^Version: .*/Version: 1.0.0/;s/^Release: .*/Release: 2/;/^%changelog\$/a * Tue Dec 22 2026 A Builder <builder@example.org> - 1.0.0-2\\n- A release gone back.\\n|a release older than the one below it|follows 1.0.0-2
s/^Release: .*/Release: 2/;/^%changelog\$/a * Tue Dec 22 2026 A Builder <builder@example.org> - $version-2\\n|an entry without text|says nothing
s/^\\(\\* .*\\) - 1\\.0\\.0-1\$/\\1/|an entry's first line without its release|not an entry's first line
/^%changelog\$/,\$d|no changelog|no entry
CASES
exit $status
