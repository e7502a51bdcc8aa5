# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# The packages are reproducible, and the nocheck build option does not
# change them: for one architecture of each suite, reprotest builds the
# suite's source package once more, with nocheck, in a copy of the suite's
# build root (its chroot backend), under every variation it can make here,
# and compares the .deb and the -dbgsym .deb byte for byte with stage 40's
# build (sbuild's, with the tests), its control build; in bookworm's, where
# the .rpm is built, the same build makes the .rpm and the source .rpm from
# the upstream tarball too (rpmbuild -ta --nocheck: the tests built, not
# run), compared with stage 40's (with the tests run). What
# differs is shown by diffoscope. The variations: the build path, the time
# (faketime, months ahead), the time zone, the locale, the umask, the user
# and group (the root's user "builder"), the order in which directories list
# their files (disorderfs), the environment, the home directory, the kernel
# and CPU count reported, ASLR and the search path. The other architecture
# of each suite, and the i686 .rpm, are built from the same source by the
# same tools; stage 40 builds and checks them.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../lib.sh"

root_or_skip "the reproducibility stage"

need_cmds reprotest diffoscope faketime disorderfs dpkg-source
out=${TVDETECT_OUT:-$top/out}
suites=(bookworm trixie)
arch=amd64
args=()
for suite in "${suites[@]}"; do args+=(--suite "$suite"); done
written=$(bash "$top/scripts/packages.sh" "${args[@]}" "$arch")
roots=${TVDETECT_ROOTS:-$out/roots}

work=$(mktemp -d "$out/reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The build inside the testbed, in a directory holding the upstream tarball
# and the Debian source package unpacked from it: the .deb as
# dpkg-buildpackage makes it; in bookworm's, then the .rpm and the source
# .rpm from the tarball, as scripts/packages.sh makes them: with the
# tarball and rpm's build directory in /build, owned by the build user.
# rpm stores the build recipe, its macros expanded, with the paths of the
# tarball and of the build, in the source .rpm, and the owners and modes of
# the tarball and the recipe, and each .rpm names the source .rpm's digest:
# the .rpm is built where rpm distributions build theirs, in a directory of
# the build system's own, the same in every build, so that reprotest's
# variations of the build path and of the file order reach the .deb's
# builds but not the .rpm's (the others do, the umask among them: the
# tarball and the recipe are 0644 whatever it is, dist/debian.rpmmacros). --nocheck, not
# --without check: the source .rpm names the tests' build dependencies.
# On a 64-bit system reprotest's kernel variation reports 64-bit machines
# only: rpm takes x86_64 for its target.
# As many jobs as the build may use CPUs (nproc, which reprotest's CPU
# variation narrows), not as many as the machine has (dpkg-buildpackage's
# default, getconf): a build pinned to a few CPUs of a busy machine would
# otherwise run a compiler for each of its CPUs on them.
# shellcheck disable=SC2016 # expanded in the testbed
deb_build='cd tvdetect && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -b --no-sign && cd .. && mkdir ../artifacts && cp ./*.deb ../artifacts/'
# The tarball is given the mode a release's has, whatever the umask.
# shellcheck disable=SC2016 # expanded in the testbed
rpm_build='install -m 0644 ./tvdetect-*.tar.xz /build/ && rpmbuild -ta --nodeps --nocheck --load=tvdetect/dist/debian.rpmmacros --define "_topdir /build/rpmbuild" /build/tvdetect-*.tar.xz && cp /build/rpmbuild/RPMS/*/*.rpm /build/rpmbuild/SRPMS/*.rpm ../artifacts/'
# The testbed's own tools for the variations: faketime, disorderfs (FUSE)
# and sudo, which reprotest runs as "sudo -h localhost", where sudo 1.9
# takes -h for a remote host: a wrapper drops it. sudo looks the host's
# name up. reprotest's CPU variation picks CPUs by number, from 0 to
# nproc - 1, as if the build could use them all: run pinned to some CPUs of
# the machine, it would move the build onto others, busy with other work.
# A wrapper of taskset takes each number N as the Nth CPU that the build
# may use (its affinity), so the build keeps to those.
# shellcheck disable=SC2016 # expanded in the testbed
init='apt-get update -q &&
DEBIAN_FRONTEND=noninteractive apt-get install -q -y --no-install-recommends faketime disorderfs fuse3 sudo &&
dpkg-divert --quiet --local --rename --add /usr/bin/sudo &&
printf "#!/bin/sh\n[ \"\$1\" != -h ] || [ \"\$2\" != localhost ] || shift 2\nexec /usr/bin/sudo.distrib \"\$@\"\n" >/usr/bin/sudo &&
chmod 755 /usr/bin/sudo && echo "127.0.0.1 $(hostname)" >>/etc/hosts &&
dpkg-divert --quiet --local --rename --add /usr/bin/taskset &&
cp /tvdetect-taskset /usr/bin/taskset && chmod 755 /usr/bin/taskset'
# The variations: all that reprotest has, the user being the build root's
# own second one; but the domain and host name, which its chroot backend
# cannot set.
vary=+all,user_group.available+=builder:builder,-domain_host

# reprotest_suite SUITE: reprotest of SUITE's build, against stage 40's.
reprotest_suite() {
	local suite=$1 dest changes dsc deb dbgsym w build rpm srpm debuginfo orig upstream root t0
	dest=$out/packages/$suite
	changes=$(grep "^$dest/tvdetect_[^_/]*_$arch\.changes\$" <<<"$written") ||
		die "scripts/packages.sh wrote no .changes for $suite $arch"
	dsc=$dest/tvdetect_$(sed -n 's/^Version: //p' "$changes").dsc
	deb=$(grep "^$dest/tvdetect_[^_/]*_$arch\.deb\$" <<<"$written")
	dbgsym=$(grep "^$dest/tvdetect-dbgsym_[^_/]*_$arch\.deb\$" <<<"$written")
	w=$work/$suite
	# Stage 40's packages, where reprotest's own build would leave them:
	# the .deb, the -dbgsym .deb; bookworm's, the .rpm and the source .rpm.
	mkdir -p "$w/control/artifacts" "$w/control/source-root" "$w/root" "$w/source"
	cp "$deb" "$dbgsym" "$w/control/artifacts/"
	build=$deb_build
	if [ "$suite" = bookworm ]; then
		rpm=$(grep "^$out/packages/rpm/tvdetect-[0-9][^/]*\.x86_64\.rpm\$" <<<"$written") ||
			die "scripts/packages.sh wrote no x86_64 .rpm"
		srpm=$(grep "^$out/packages/rpm/tvdetect-[^/]*\.src\.rpm\$" <<<"$written") ||
			die "scripts/packages.sh wrote no source .rpm"
		debuginfo=$(grep "^$out/packages/rpm/tvdetect-debuginfo-[^/]*\.x86_64\.rpm\$" <<<"$written") ||
			die "scripts/packages.sh wrote no x86_64 debuginfo .rpm"
		cp "$rpm" "$debuginfo" "$srpm" "$w/control/artifacts/"
		build="$deb_build && $rpm_build"
	fi
	dpkg-source --no-check -x "$dsc" "$w/source/tvdetect" >/dev/null
	# The upstream tarball under its release name, as rpmbuild takes it.
	orig=$(sed -n 's/^ [0-9a-f]\{64\} [0-9]* \(.*\.orig\.tar\.xz\)$/\1/p' "$dsc" | head -n 1)
	[ -f "$dest/$orig" ] || die "no upstream tarball beside ${dsc##*/}"
	upstream=${orig#tvdetect_}
	cp "$dest/$orig" "$w/source/tvdetect-${upstream%.orig.tar.xz}.tar.xz"
	root=$(find "$roots" -maxdepth 1 -name "build-$suite-$arch-*.tar" ! -name '*.part.tar' | head -n 1)
	[ -n "$root" ] || die "no $suite $arch build root in $roots"
	tar -xpf "$root" -C "$w/root"
	cp "$top/scripts/reprotest-taskset" "$w/root/tvdetect-taskset"
	# disorderfs needs the FUSE device and the mount table in the root.
	mknod -m 666 "$w/root/dev/fuse" c 10 229
	ln -sf /proc/self/mounts "$w/root/etc/mtab"
	t0=$(date +%s)
	# A /proc and a /dev/shm (faketime's semaphores) for the root, in a
	# mount namespace of its own; reprotest in a clean environment.
	# shellcheck disable=SC2016 # the inner shell's own arguments
	(cd "$w" && unshare --mount --propagation private sh -c '
		mount -t proc proc root/proc &&
		mount -t tmpfs -o mode=1777 tvdetect-shm root/dev/shm &&
		exec "$@"' _ env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
		reprotest --verbosity=1 --vary="$vary" --testbed-init="$init" \
		--control-build="$w/control" --store-dir="$w/store" \
		-c "$build" source '../artifacts/*' -- chroot "$w/root") >"$w/reprotest.log" 2>&1 ||
		{ grep -v '^    ' "$w/reprotest.log" | tail -n 80
		  cat "$w"/store/*.diffoscope.out 2>/dev/null
		  die "the $suite $arch packages are not reproducible"; }
	sed -n 's/^INFO:reprotest:build "experiment-1": /variations: /p' "$w/reprotest.log"
	sed -n 's/^INFO:reprotest.build:\(.* variation: .*\)/  \1/p' "$w/reprotest.log"
	# The CPU variation kept to the CPUs this stage may use.
	sed -n 's/^tvdetect-taskset: /  /p' "$w/reprotest.log" | grep . ||
		die "the $suite build ran without the taskset wrapper (its CPUs, any of the machine's)"
	say "$suite $arch: the nocheck build under those variations is stage 40's, byte for byte ($(($(date +%s) - t0)) s)"
	rm -rf "$w"
}

# The suites side by side: each build has its stretches of one CPU or none
# (the testbed's apt, unpacking, comparing), which the other's fills.
pids=()
for suite in "${suites[@]}"; do
	say "reprotest: $suite $arch, nocheck, against stage 40's build"
	reprotest_suite "$suite" >"$work/$suite.out" 2>&1 &
	pids+=("$!")
done
failed=0
for i in "${!suites[@]}"; do
	status=0
	wait "${pids[$i]}" || status=$?
	cat "$work/${suites[$i]}.out"
	[ "$status" = 0 ] || failed=1
done
[ "$failed" = 0 ] || die "the packages are not reproducible (above)"
say "the packages are reproducible, with and without nocheck"
