#!/usr/bin/env bash
# packages.sh [amd64|i386]...: builds the packages of each named
# architecture (both when none is named) into $TVDETECT_OUT/packages and
# prints the paths of what it wrote: the .deb, the -dbgsym .deb, the .rpm and
# the build's .changes.
#
# As on Debian's build machines: the source package (debian/) is built by
# dpkg-buildpackage inside a minimal bookworm root of the architecture
# itself, made by mmdebstrap from this machine's apt sources, with the build
# dependencies of debian/control installed there by apt-get build-dep. The
# build runs as a user of its own, with no network, in a clean environment;
# the .rpm is made by CPack from the same build tree. The roots are kept in
# $TVDETECT_ROOTS (default $TVDETECT_OUT/roots), named for a hash of what
# goes into them (scripts/mkbuildroot.sh, the suite, the build
# dependencies); a build whose sources and root are those of the packages
# already in $TVDETECT_OUT/packages is not run again.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(amd64 i386)
for arch in "${archs[@]}"; do
	case $arch in
	amd64 | i386) ;;
	*) die "unknown architecture: $arch (amd64 or i386)" ;;
	esac
done
[ "$(id -u)" -eq 0 ] || die "needs root: the build roots are made and entered with mmdebstrap and chroot"
need_pkgs mmdebstrap arch-test debian-archive-keyring dpkg-dev git

out=${TVDETECT_OUT:-$top/out}
roots=${TVDETECT_ROOTS:-$out/roots}
dest=$out/packages
mkdir -p "$dest" "$roots"
suite=bookworm
work=$(mktemp -d "$out/packages-work.XXXXXX")
trap 'rm -rf "$work"' EXIT

control=$top/debian/control
build_deps=$(perl -MDpkg::Control::Info -e \
	'print Dpkg::Control::Info->new($ARGV[0])->get_source->{"Build-Depends"}' "$control")
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -SVersion)

# The roots that are missing, side by side.
pids=()
declare -A root_of
for arch in "${archs[@]}"; do
	key=$(printf '%s\n' "$suite" "$arch" "$build_deps" | cat - "$top/scripts/mkbuildroot.sh" |
		sha256sum | cut -c1-16)
	root_of[$arch]=$roots/build-$arch-$key.tar
	[ -f "${root_of[$arch]}" ] && continue
	find "$roots" -maxdepth 1 -name "build-$arch-*" ! -name "${root_of[$arch]##*/}" -exec rm -rf {} +
	say "making the $arch build root (mmdebstrap)" >&2
	bash "$top/scripts/mkbuildroot.sh" "$arch" "$suite" "$control" "${root_of[$arch]}" \
		>"$work/root-$arch.log" 2>&1 &
	pids+=("$!:$arch")
done
t0=$(date +%s)
for p in "${pids[@]}"; do
	wait "${p%%:*}" || { cat "$work/root-${p#*:}.log" >&2; die "mmdebstrap of the ${p#*:} build root failed"; }
done
[ ${#pids[@]} -eq 0 ] || say "build roots made in $(($(date +%s) - t0)) s" >&2

# The source tree as the build gets it: the files git knows of (tracked or
# not ignored), in a tarball that is the same wherever the tree is, its
# files dated by the newest changelog entry.
source_tar "$work/source.tar" "$(dpkg-parsechangelog -l "$top/debian/changelog" -STimestamp)"

# build ARCH: builds in a fresh copy of the root; the results go to $dest.
build() {
	local arch=$1
	local root=$work/root-$arch stamp key
	key=$( (cat "$work/source.tar"; echo "${root_of[$arch]##*/}") | sha256sum | cut -c1-16)
	stamp=$dest/.built-$arch
	if [ -f "$stamp" ] && [ "$(head -n 1 "$stamp")" = "$key" ] &&
		tail -n +2 "$stamp" | (cd "$dest" && xargs -r ls >/dev/null 2>&1); then
		say "the $arch packages in $dest are of these sources: not built again" >&2
		tail -n +2 "$stamp" | sed "s|^|$dest/|"
		return 0
	fi
	rm -f "$stamp"
	mkdir -p "$root"
	tar -xpf "${root_of[$arch]}" -C "$root"
	local src=/build/tvdetect-$version
	mkdir -p "$root$src"
	tar -xf "$work/source.tar" -C "$root$src"
	chroot "$root" chown -R builder: /build
	say "building the $arch packages (dpkg-buildpackage in the $arch build root)" >&2
	local t0
	t0=$(date +%s)
	# The caller's umask, time zone, locale and environment stay outside.
	unshare --mount --net --uts --ipc --pid --fork --propagation private sh -c '
		mount -t proc proc "$1/proc" &&
		exec chroot --userspec=builder:builder "$1" /usr/bin/env -i \
			PATH=/usr/bin:/bin HOME=/build LC_ALL=C.UTF-8 \
			DEB_BUILD_OPTIONS="parallel=$3" /bin/sh -ec "
			umask 022
			cd $2
			dpkg-buildpackage -F -us -uc
			SOURCE_DATE_EPOCH=\$(dpkg-parsechangelog -STimestamp) &&
			export SOURCE_DATE_EPOCH
			cd obj-\$(dpkg-architecture -qDEB_HOST_GNU_TYPE)
			cpack -G RPM -B /build/rpm
			"' _ "$root" "$src" "$jobs" >"$dest/build-$arch.log" 2>&1 ||
		{ tail -n 60 "$dest/build-$arch.log" >&2; die "the $arch build failed (log: $dest/build-$arch.log)"; }
	say "$arch built in $(($(date +%s) - t0)) s" >&2
	local files=() f
	for f in "$root"/build/*.deb "$root"/build/*.changes "$root"/build/*.buildinfo \
		"$root"/build/*.dsc "$root"/build/*.tar.* "$root"/build/rpm/*.rpm; do
		[ -f "$f" ] || die "the $arch build wrote no ${f##*/}"
		# Whole or not at all: the other build writes the same source
		# package at the same time.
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
for arch in "${archs[@]}"; do
	build "$arch" >"$work/written-$arch" &
	pids+=("$!:$arch")
done
failed=0
for p in "${pids[@]}"; do
	wait "${p%%:*}" || failed=1
done
[ "$failed" = 0 ] || exit 1
for arch in "${archs[@]}"; do
	grep -E '\.(deb|rpm|changes)$' "$work/written-$arch"
done
