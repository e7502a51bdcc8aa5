#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# packages.sh [--suite bookworm|trixie]... [amd64|i386]...: builds the
# packages of each named Debian suite and architecture (both suites, both
# architectures when none is named) into $TVDETECT_OUT/packages/SUITE, and
# the .rpm of each named architecture into $TVDETECT_OUT/packages/rpm, and
# prints the paths of what it wrote, one a line: the .deb, the -dbgsym .deb
# and the build's .changes, suite by suite, architecture by architecture;
# then the .rpm and the -debuginfo .rpm of each architecture (x86_64, i686)
# and the source .rpm.
#
# As Debian's build machines build: dpkg-source makes the source package of
# each suite (3.0 (quilt): the upstream tarball as .orig.tar.xz with its
# signature, and the tree's debian/), and sbuild, with its unshare backend,
# builds it in a minimal root of the suite and the architecture, a tarball
# that mmdebstrap makes (scripts/mkbuildroot.sh): sbuild installs the build
# dependencies, builds as a user of its own, with no network, in a clean
# environment, and writes the build log that stage 40 gives to blhc. The
# upstream tarball is the release in $TVDETECT_RELEASE (default
# $TVDETECT_OUT/release) that scripts/release.sh cut, or else one made of
# the tree. The .rpm is not of a Debian suite: rpmbuild -ta builds it, once
# for each architecture, from the same upstream tarball and the rpm build
# recipe in it (dist/), in a copy of bookworm's root of the architecture
# (the older suite's C library, so that its programs run on both; the i386
# one with pci.ids where hwdata keeps it), as the build user, without
# network. A suite older than the
# source's own is built as Debian builds its backports: its source package
# gets a changelog entry "~bpoN+1" for SUITE-backports first, and the
# .changes names the changes since the previous release. The roots are kept
# in $TVDETECT_ROOTS (default $TVDETECT_OUT/roots), named for a hash of what
# goes into them (scripts/mkbuildroot.sh, the suite, the architecture, the
# build dependencies); a build whose sources and root are those of the
# packages already in $TVDETECT_OUT/packages/SUITE is not run again.
# DEB_BUILD_OPTIONS from the caller (nocheck) is passed on.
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
subids_for_root
need_cmds mmdebstrap sbuild dpkg-source dpkg-parsechangelog git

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
# The program's version: the upstream release the source package is of.
upstream=${version#*:}
upstream=${upstream%-*}
releases=${TVDETECT_RELEASE:-$out/release}

# Each combination, as SUITE/ARCH.
builds=()
for suite in "${suites[@]}"; do
	for arch in "${archs[@]}"; do
		builds+=("$suite/$arch")
	done
done

# The roots that are missing, side by side: those of the builds, and
# bookworm's of each architecture, where the .rpm is built.
roots_needed=("${builds[@]}")
for arch in "${archs[@]}"; do
	case " ${builds[*]} " in
	*" bookworm/$arch "*) ;;
	*) roots_needed+=("bookworm/$arch") ;;
	esac
done
pids=()
declare -A root_of
for b in "${roots_needed[@]}"; do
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

# The upstream tarball, tvdetect_VERSION.orig.tar.xz, with its signature:
# the release that scripts/release.sh cut, when it is in $releases;
# otherwise one of the tree as it is (the files git knows of, committed in
# a snapshot of their own, dated by the newest changelog entry, into a
# store of objects of this build's), made as release.sh makes a release,
# signed with a key made for this build alone (the project's key signs
# releases only).
orig=$work/tvdetect_$upstream.orig.tar.xz
if [ -f "$releases/tvdetect-$upstream.tar.xz" ] && [ -f "$releases/tvdetect-$upstream.tar.xz.asc" ]; then
	say "upstream: the release $releases/tvdetect-$upstream.tar.xz" >&2
	cp "$releases/tvdetect-$upstream.tar.xz" "$orig"
	cp "$releases/tvdetect-$upstream.tar.xz.asc" "$orig.asc"
else
	need_cmds gpg xz
	snapshot_tarball "$upstream" "$(dpkg-parsechangelog -l "$changelog" -STimestamp)" "$orig" ||
		die "could not make the snapshot's upstream tarball"
	mkdir -m 700 "$work/gnupg"
	{ GNUPGHOME=$work/gnupg gpg --batch --quiet --passphrase '' --quick-generate-key \
		'tvdetect snapshot build <tvdetect@example.org>' ed25519 sign 1d 2>/dev/null &&
		GNUPGHOME=$work/gnupg gpg --batch --quiet --armor --detach-sign -o "$orig.asc" "$orig" &&
		chmod 0644 "$orig.asc"; } ||
		die "could not sign the snapshot's upstream tarball"
fi

# source_package SUITE: the Debian source package of SUITE (for an older
# suite, the backport's, with its changelog entry) in $work/source-SUITE,
# made by dpkg-source from the upstream tarball and the tree's debian/;
# prints the .dsc's path.
source_package() {
	local suite=$1 bpo=${backport_of[$1]} v=$version
	[ -z "$bpo" ] || v=$version~bpo$bpo+1
	local dir=$work/source-$suite
	local src=$dir/tvdetect-$upstream
	mkdir -p "$dir"
	cp "$orig" "$orig.asc" "$dir/"
	tar -xJf "$orig" -C "$dir"
	[ -d "$src" ] || die "${orig##*/} holds no tvdetect-$upstream/"
	rm -rf "$src/debian"
	tar -xf "$work/source.tar" -C "$src" debian
	if [ -n "$bpo" ]; then
		{
			backport_entry "$suite" "$bpo"
			cat "$changelog"
		} >"$src/debian/changelog"
		touch -r "$changelog" "$src/debian/changelog"
	fi
	(cd "$dir" && dpkg-source --no-check -b "tvdetect-$upstream" >"$dir/dpkg-source.log" 2>&1) ||
		{ cat "$dir/dpkg-source.log" >&2; die "dpkg-source could not make the $suite source package"; }
	echo "$dir/tvdetect_$v.dsc"
}
declare -A dsc_version dsc_dist

# built_before STAMP KEY: true, printing their paths, if the files that
# STAMP (beside them) names were built from what KEY stands for and are all
# there; otherwise STAMP is removed. record STAMP KEY FILE...: writes STAMP
# of FILE... and prints their paths.
built_before() {
	local dir=${1%/*}
	if [ -f "$1" ] && [ "$(head -n 1 "$1")" = "$2" ] &&
		tail -n +2 "$1" | (cd "$dir" && xargs -r ls >/dev/null 2>&1); then
		tail -n +2 "$1" | sed "s|^|$dir/|"
		return 0
	fi
	rm -f "$1"
	return 1
}
record() {
	local stamp=$1 key=$2
	shift 2
	{
		echo "$key"
		printf '%s\n' "$@"
	} >"$stamp"
	printf "${stamp%/*}/%s\n" "$@"
}

# build SUITE ARCH: sbuild's build of the suite's source package in the
# root of the suite and the architecture, with its unshare backend; then
# The results go to $out/packages/SUITE.
build() {
	local suite=$1 arch=$2
	local dest=$out/packages/$suite stamp key dsc
	local bpo=${backport_of[$suite]}
	local opts=()
	mkdir -p "$dest"
	key=$( (cat "$work/source.tar"; echo "${root_of[$suite/$arch]##*/}") |
		sha256sum | cut -c1-16)
	stamp=$dest/.built-$arch
	if built_before "$stamp" "$key"; then
		say "the $suite $arch packages in $dest are of these sources: not built again" >&2
		return 0
	fi
	dsc=${dsc_of[$suite]}
	[ -z "$bpo" ] || [ -z "$previous" ] || opts+=("--debbuildopts=-v$previous")
	local built=$work/built-$suite-$arch status=0
	mkdir -p "$built"
	say "building the $suite $arch packages (sbuild, unshare backend)" >&2
	local t0
	t0=$(date +%s)
	# sbuild brings the build user, the network cut and the clean
	# environment; the caller's umask, time zone and locale stay outside.
	(cd "$built" && umask 022 && env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$built" \
		LC_ALL=C.UTF-8 DEB_BUILD_OPTIONS="parallel=$jobs${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}" \
		sbuild --chroot-mode=unshare --chroot="${root_of[$suite/$arch]}" --dist="${dsc_dist[$suite]}" \
		--arch="$arch" --arch-any --no-arch-all --source --build-dir="$built" \
		--no-run-lintian --no-run-piuparts --no-run-autopkgtest \
		--no-apt-upgrade --no-apt-distupgrade ${opts[@]+"${opts[@]}"} "$dsc" \
		>"$built/sbuild.out" 2>&1) || status=$?
	# sbuild's log, beside a link to it named without the time.
	cp -L "$built/tvdetect_${dsc_version[$suite]}_$arch.build" "$dest/build-$arch.log" 2>/dev/null ||
		cp "$built/sbuild.out" "$dest/build-$arch.log"
	[ "$status" = 0 ] ||
		{ tail -n 60 "$dest/build-$arch.log" >&2; die "the $suite $arch build failed (log: $dest/build-$arch.log)"; }
	say "$suite $arch built in $(($(date +%s) - t0)) s" >&2
	local files=() f
	cp -n "$orig" "$orig.asc" "$built/"
	for f in "$built"/*.deb "$built"/*.changes "$built"/*.buildinfo \
		"$built"/*.dsc "$built"/*.tar.*; do
		[ -f "$f" ] || die "the $suite $arch build wrote no ${f##*/}"
		# Whole or not at all: the other architecture's build writes the
		# same source package at the same time.
		cp -f "$f" "$dest/.${f##*/}.$arch"
		mv -f "$dest/.${f##*/}.$arch" "$dest/${f##*/}"
		files+=("${f##*/}")
	done
	rm -rf "$built"
	record "$stamp" "$key" "${files[@]}"
}

# rpm_build ARCH: the .rpm of ARCH and its debuginfo package, built by
# rpmbuild from the upstream tarball under its release name and the rpm
# build recipe in it, in a fresh copy of bookworm's root of ARCH, as the build user,
# without network, with the tests (%check); the amd64 build makes the
# source .rpm too (-ta). The i386 root has pci.ids in /usr/share/hwdata
# alone, as the rpm distributions keep it. Debian's
# rpm database knows none of the root's packages: the build dependencies
# are the root's own (debian/control's), unchecked by rpm (--nodeps). Its
# configuration is dist/debian.rpmmacros, as the build user's ~/.rpmmacros
# (which rpm reads again for the target it is given, where it forgets what
# --load gave it). The results go to
# $out/packages/rpm.
rpm_build() {
	local arch=$1 rpm_arch mode=-tb dest=$out/packages/rpm key stamp opts=()
	local root=$work/rpm-root-$arch tarball=tvdetect-$upstream.tar.xz
	# The i686 build's root keeps pci.ids where the rpm distributions'
	# hwdata does, and only there.
	local ids=misc
	case $arch in
	amd64) rpm_arch=x86_64 mode=-ta ;;
	i386) rpm_arch=i686 ids=hwdata ;;
	esac
	# As the .debs' nocheck: no test built or run.
	case " ${DEB_BUILD_OPTIONS:-} " in *" nocheck "*) opts+=(--without check) ;; esac
	mkdir -p "$dest"
	key=$( (cat "$orig" "$top/dist/debian.rpmmacros"; echo "$mode ${opts[*]} $ids ${root_of[bookworm/$arch]##*/}") |
		sha256sum | cut -c1-16)
	stamp=$dest/.built-$arch
	if built_before "$stamp" "$key"; then
		say "the $rpm_arch .rpm in $dest is of these sources: not built again" >&2
		return 0
	fi
	say "building the $rpm_arch .rpm (rpmbuild $mode, bookworm's $arch root)" >&2
	local t0 status=0
	t0=$(date +%s)
	mkdir -p "$root"
	tar -xpf "${root_of[bookworm/$arch]}" -C "$root"
	if [ "$ids" = hwdata ]; then
		mkdir -p "$root/usr/share/hwdata"
		mv "$root/usr/share/misc/pci.ids" "$root/usr/share/hwdata/pci.ids"
	fi
	install -m 0644 "$orig" "$root/build/$tarball"
	# The build user's rpm configuration, as a build system sets it up.
	install -m 0644 "$top/dist/debian.rpmmacros" "$root/build/.rpmmacros"
	chroot "$root" chown -R builder: /build
	(umask 022 && in_root --offline --user=builder "$root" /usr/bin/env -i \
		PATH=/usr/bin:/bin HOME=/build LC_ALL=C.UTF-8 \
		setarch "$rpm_arch" rpmbuild "$mode" --nodeps --target="$rpm_arch" ${opts[@]+"${opts[@]}"} \
		--define "_topdir /build/rpmbuild" \
		--define "_smp_build_ncpus $jobs" "/build/$tarball") >"$dest/build-$rpm_arch.log" 2>&1 ||
		status=$?
	[ "$status" = 0 ] ||
		{ tail -n 60 "$dest/build-$rpm_arch.log" >&2; die "the $rpm_arch .rpm build failed (log: $dest/build-$rpm_arch.log)"; }
	local files=() f
	for f in "$root"/build/rpmbuild/RPMS/*/*.rpm "$root"/build/rpmbuild/SRPMS/*.rpm; do
		[ -f "$f" ] || continue
		cp -f "$f" "$dest/.${f##*/}.$arch"
		mv -f "$dest/.${f##*/}.$arch" "$dest/${f##*/}"
		files+=("${f##*/}")
	done
	[ ${#files[@]} -gt 0 ] || die "the $rpm_arch .rpm build wrote no .rpm"
	rm -rf "$root"
	say "the $rpm_arch .rpm built in $(($(date +%s) - t0)) s" >&2
	record "$stamp" "$key" "${files[@]}"
}

declare -A dsc_of
for suite in "${suites[@]}"; do
	dsc_of[$suite]=$(source_package "$suite")
	dsc_version[$suite]=$(sed -n 's/^Version: //p' "${dsc_of[$suite]}")
	# The distribution the .changes names: the changelog's, as for any
	# upload (unstable; SUITE-backports), not the build root's.
	dsc_dist[$suite]=$(dpkg-parsechangelog -l "${dsc_of[$suite]%/*}/tvdetect-$upstream/debian/changelog" -SDistribution)
done

# Side by side: each build has stretches that use one CPU or none.
pids=()
for b in "${builds[@]}"; do
	build "${b%/*}" "${b#*/}" >"$work/written-${b/\//-}" &
	pids+=("$!")
done
for arch in "${archs[@]}"; do
	rpm_build "$arch" >"$work/written-rpm-$arch" &
	pids+=("$!")
done
failed=0
for p in "${pids[@]}"; do
	wait "$p" || failed=1
done
[ "$failed" = 0 ] || exit 1
for b in "${builds[@]}"; do
	grep -E '\.(deb|changes)$' "$work/written-${b/\//-}"
done
for arch in "${archs[@]}"; do
	grep -v '\.src\.rpm$' "$work/written-rpm-$arch"
done
for arch in "${archs[@]}"; do
	grep '\.src\.rpm$' "$work/written-rpm-$arch" || true
done
