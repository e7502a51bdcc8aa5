#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# packages.sh [--suite bookworm|trixie]... [amd64|i386]...: builds the
# packages of each named Debian suite and architecture (both suites, both
# architectures when none is named) into $TVDETECT_OUT/packages/SUITE and
# prints the paths of what it wrote, one a line: the .deb, the -dbgsym .deb,
# the .rpm and the build's .changes, suite by suite, architecture by
# architecture.
#
# As on Debian's build machines: the source package (debian/) is built by
# dpkg-buildpackage inside a minimal root of the suite and the architecture
# itself, made by mmdebstrap (scripts/mkbuildroot.sh), with the build
# dependencies of debian/control installed there by apt-get build-dep. The
# build runs as a user of its own, with no network, in a clean environment;
# the .rpm is made by CPack from the same build tree. A suite older than the
# source's own is built as Debian builds its backports: the copy of the
# source in the root gets a changelog entry "~bpoN+1" for SUITE-backports
# first, and the .changes names the changes since the previous release.
# The roots are kept in $TVDETECT_ROOTS (default $TVDETECT_OUT/roots), named
# for a hash of what goes into them (scripts/mkbuildroot.sh, the suite, the
# architecture, the build dependencies); a build whose sources and root are
# those of the packages already in $TVDETECT_OUT/packages/SUITE is not run
# again.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"

# The suites built, and the release number of those that get a backport's
# version; the newest is the source's own.
declare -A backport_of=([bookworm]=12 [trixie]="")
suites=()
archs=()
while [ $# -gt 0 ]; do
	case $1 in
	--suite)
		[ $# -ge 2 ] || die "--suite needs a suite (bookworm or trixie)"
		suites+=("$2")
		shift 2
		;;
	--suite=*)
		suites+=("${1#--suite=}")
		shift
		;;
	-*) die "unknown option: $1" ;;
	*)
		archs+=("$1")
		shift
		;;
	esac
done
[ ${#suites[@]} -gt 0 ] || suites=(bookworm trixie)
[ ${#archs[@]} -gt 0 ] || archs=(amd64 i386)
for suite in "${suites[@]}"; do
	[ -n "${backport_of[$suite]+set}" ] || die "unknown suite: $suite (bookworm or trixie)"
done
for arch in "${archs[@]}"; do
	case $arch in
	amd64 | i386) ;;
	*) die "unknown architecture: $arch (amd64 or i386)" ;;
	esac
done
[ "$(id -u)" -eq 0 ] || die "needs root: the build roots are made and entered with mmdebstrap and chroot"
need_cmds mmdebstrap dpkg-parsechangelog git

out=${TVDETECT_OUT:-$top/out}
roots=${TVDETECT_ROOTS:-$out/roots}
mkdir -p "$out" "$roots"
work=$(mktemp -d "$out/packages-work.XXXXXX")
trap 'rm -rf "$work"' EXIT

control=$top/debian/control
build_deps=$(perl -MDpkg::Control::Info -e \
	'print Dpkg::Control::Info->new($ARGV[0])->get_source->{"Build-Depends"}' "$control")
changelog=$top/debian/changelog
version=$(dpkg-parsechangelog -l "$changelog" -SVersion)
# The release before this one: a backport's .changes lists everything since.
previous=$(dpkg-parsechangelog -l "$changelog" --offset 1 --count 1 -SVersion)

# Each combination, as SUITE/ARCH.
builds=()
for suite in "${suites[@]}"; do
	for arch in "${archs[@]}"; do
		builds+=("$suite/$arch")
	done
done

# The roots that are missing, side by side.
pids=()
declare -A root_of
for b in "${builds[@]}"; do
	suite=${b%/*} arch=${b#*/}
	key=$(printf '%s\n' "$suite" "$arch" "$build_deps" | cat - "$top/scripts/mkbuildroot.sh" |
		sha256sum | cut -c1-16)
	root_of[$b]=$roots/build-$suite-$arch-$key.tar
	[ -f "${root_of[$b]}" ] && continue
	find "$roots" -maxdepth 1 -name "build-$suite-$arch-*" ! -name "${root_of[$b]##*/}" -exec rm -rf {} +
	say "making the $suite $arch build root (mmdebstrap)" >&2
	bash "$top/scripts/mkbuildroot.sh" "$arch" "$suite" "$control" "${root_of[$b]}" \
		>"$work/root-$suite-$arch.log" 2>&1 &
	pids+=("$!:$suite-$arch")
done
t0=$(date +%s)
for p in "${pids[@]}"; do
	wait "${p%%:*}" || { cat "$work/root-${p#*:}.log" >&2; die "mmdebstrap of the ${p#*:} build root failed"; }
done
[ ${#pids[@]} -eq 0 ] || say "build roots made in $(($(date +%s) - t0)) s" >&2

# The source tree as the build gets it: the files git knows of (tracked or
# not ignored), in a tarball that is the same wherever the tree is, its
# files dated by the newest changelog entry.
source_tar "$work/source.tar" "$(dpkg-parsechangelog -l "$changelog" -STimestamp)"

# backport_entry SUITE N: the changelog entry of the rebuild for
# SUITE-backports, signed as the newest entry and dated a second after it
# (an entry must be newer than the one before), so that the rebuild is as
# reproducible as the source's own build.
backport_entry() {
	local when
	when=$(LC_ALL=C date -u -R -d "@$(($(dpkg-parsechangelog -l "$changelog" -STimestamp) + 1))")
	printf '%s (%s) %s-backports; urgency=medium\n\n  * Rebuild for %s-backports.\n\n -- %s  %s\n\n' \
		"$(dpkg-parsechangelog -l "$changelog" -SSource)" "$version~bpo$2+1" "$1" "$1" \
		"$(dpkg-parsechangelog -l "$changelog" -SMaintainer)" "$when"
}

# build SUITE ARCH: builds in a fresh copy of the root; the results go to
# $out/packages/SUITE.
build() {
	local suite=$1 arch=$2
	local dest=$out/packages/$suite root=$work/root-$suite-$arch stamp key
	local bpo=${backport_of[$suite]} v=$version
	local genchanges=()
	mkdir -p "$dest"
	key=$( (cat "$work/source.tar"; echo "${root_of[$suite/$arch]##*/}") | sha256sum | cut -c1-16)
	stamp=$dest/.built-$arch
	if [ -f "$stamp" ] && [ "$(head -n 1 "$stamp")" = "$key" ] &&
		tail -n +2 "$stamp" | (cd "$dest" && xargs -r ls >/dev/null 2>&1); then
		say "the $suite $arch packages in $dest are of these sources: not built again" >&2
		tail -n +2 "$stamp" | sed "s|^|$dest/|"
		return 0
	fi
	rm -f "$stamp"
	mkdir -p "$root"
	tar -xpf "${root_of[$suite/$arch]}" -C "$root"
	if [ -n "$bpo" ]; then
		v=$version~bpo$bpo+1
		[ -z "$previous" ] || genchanges=("-v$previous")
	fi
	local src=/build/tvdetect-$v
	mkdir -p "$root$src"
	tar -xf "$work/source.tar" -C "$root$src"
	if [ -n "$bpo" ]; then
		{
			backport_entry "$suite" "$bpo"
			cat "$changelog"
		} >"$root$src/debian/changelog"
		touch -r "$changelog" "$root$src/debian/changelog"
	fi
	install -m 755 "$top/scripts/build-in-root.sh" "$root/build/build-in-root.sh"
	chroot "$root" chown -R builder: /build
	say "building the $suite $arch packages (dpkg-buildpackage in the $suite $arch build root)" >&2
	local t0
	t0=$(date +%s)
	# The caller's umask, time zone, locale and environment stay outside.
	in_root --offline --user=builder "$root" /usr/bin/env -i \
		PATH=/usr/bin:/bin HOME=/build LC_ALL=C.UTF-8 DEB_BUILD_OPTIONS="parallel=$jobs" \
		/bin/sh /build/build-in-root.sh "$src" ${genchanges[@]+"${genchanges[@]}"} >"$dest/build-$arch.log" 2>&1 ||
		{ tail -n 60 "$dest/build-$arch.log" >&2; die "the $suite $arch build failed (log: $dest/build-$arch.log)"; }
	say "$suite $arch built in $(($(date +%s) - t0)) s" >&2
	local files=() f
	rm "$root/build/build-in-root.sh"
	for f in "$root"/build/*.deb "$root"/build/*.changes "$root"/build/*.buildinfo \
		"$root"/build/*.dsc "$root"/build/*.tar.* "$root"/build/rpm/*.rpm; do
		[ -f "$f" ] || die "the $suite $arch build wrote no ${f##*/}"
		# Whole or not at all: the other architecture's build writes the
		# same source package at the same time.
		cp -f "$f" "$dest/.${f##*/}.$arch"
		mv -f "$dest/.${f##*/}.$arch" "$dest/${f##*/}"
		files+=("${f##*/}")
	done
	rm -rf "$root"
	{
		echo "$key"
		printf '%s\n' "${files[@]}"
	} >"$stamp"
	printf "$dest/%s\n" "${files[@]}"
}

# Side by side: each build has stretches that use one CPU or none.
pids=()
for b in "${builds[@]}"; do
	build "${b%/*}" "${b#*/}" >"$work/written-${b/\//-}" &
	pids+=("$!")
done
failed=0
for p in "${pids[@]}"; do
	wait "$p" || failed=1
done
[ "$failed" = 0 ] || exit 1
for b in "${builds[@]}"; do
	grep -E '\.(deb|rpm|changes)$' "$work/written-${b/\//-}"
done
