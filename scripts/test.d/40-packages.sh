# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# The packages as scripts/packages.sh builds them for bookworm and trixie,
# amd64 and i386, each by sbuild (unshare backend) in a build root of its
# own suite and architecture: blhc, as Debian's buildd log scanner runs it,
# finds no compile or link without the hardening flags, nor one whose flags
# the log hides, in those builds' logs and in the .rpm builds'; lintian
# --pedantic of the suite itself on each build's .changes (source, package,
# debug symbols) reports no error and no warning (bookworm's is this
# machine's; trixie's runs in a trixie root), and
# rpmlint no error on the .rpm and the debuginfo .rpm of each architecture
# and the source .rpm, which rpmbuild built from the upstream tarball and
# the rpm build recipe in dist/, in bookworm's root (the i686 one where
# pci.ids is only at hwdata's path); the recipe's %check runs ctest (rpmspec -P), and every
# build ran the tests, all passed, as many as doc/packaging.md says; each
# .rpm's programs are stripped, their debug information in the debuginfo
# .rpm by build ID; each holds programs of its architecture,
# tvdetect linked against libc only and tvcards against libpci, saying the
# program's version (run in a system of the suite); each suite's .deb and
# the .rpm of its architecture hold the same files
# (tests/dist/package_check.sh), and their maintainer
# scripts enable the units, run tvcards update and clean up on purge
# without starting anything (tests/dist/maintainer_check.sh, which needs
# systemctl and cmake).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../lib.sh"

root_or_skip "the package stage"

need_cmds blhc lintian rpmlint readelf rpm mmdebstrap cmake systemctl
# The packaged i386 tvcards is run here too; it links libpci, the C++
# runtime and libsystemd (status asks systemd for the boot jobs).
need_pkgs libpci3:i386 libstdc++6:i386 libsystemd0:i386
out=${TVDETECT_OUT:-$top/out}
roots=${TVDETECT_ROOTS:-$out/roots}
suites=(bookworm trixie)
archs=(amd64 i386)
work=$(mktemp -d)
bg=()
lints=()
cleanup() {
	local p
	for p in "${bg[@]}"; do kill "${p%%:*}" 2>/dev/null || true; done
	rm -rf "$work"
}
trap cleanup EXIT

# A trixie system to run trixie's lintian and the trixie builds' programs
# in: lintian, and the run-time libraries of both architectures. Cached in
# the roots' directory, named for a hash of what goes into it; made while
# the packages are built.
check_pkgs=lintian,libpci3,libstdc++6,libsystemd0,libpci3:i386,libstdc++6:i386,libsystemd0:i386
key=$(printf '%s\n' trixie amd64,i386 "$check_pkgs" | sha256sum | cut -c1-16)
check_tar=$roots/check-trixie-$key.tar
check_pid=
if [ ! -f "$check_tar" ]; then
	mkdir -p "$roots"
	find "$roots" -maxdepth 1 -name 'check-trixie-*' -exec rm -rf {} +
	say "making the trixie system for lintian (mmdebstrap)"
	t0=$(date +%s)
	# mmdebstrap takes the kind of output from the name's extension.
	# shellcheck disable=SC2016 # "$1", the root, is the hooks' own argument
	mmdebstrap --quiet --variant=apt --architectures=amd64,i386 --include="$check_pkgs" \
		--aptopt='APT::Install-Recommends "false"' \
		--customize-hook='chroot "$1" apt-get clean' \
		--customize-hook='rm -rf "$1"/var/lib/apt/lists/*' \
		trixie "${check_tar%.tar}.part.tar" >"$work/check-root.log" 2>&1 &
	check_pid=$!
	bg+=("$check_pid")
fi
# The upstream release (scripts/release.sh) and its way to Debian's
# packaging (debian/watch, uscan), with a throw-away key: a few seconds.
sh "$top/tests/dist/release_check.sh" || die "the release or its watch file do not work"
written=$(bash "$top/scripts/packages.sh" "${archs[@]}")
if [ -n "$check_pid" ]; then
	wait "$check_pid" || { cat "$work/check-root.log"; die "mmdebstrap of the trixie system failed"; }
	bg=()
	mv "${check_tar%.tar}.part.tar" "$check_tar"
	say "the trixie system made in $(($(date +%s) - t0)) s (beside the builds)"
fi
# Every build's log: blhc says nothing, and fails on what it finds.
for suite in "${suites[@]}"; do
	for arch in "${archs[@]}"; do
		log=$out/packages/$suite/build-$arch.log
		say "blhc --buildd $suite/${log##*/}"
		if ! found=$(blhc --buildd "$log" 2>&1) || [ -n "$found" ]; then
			die "blhc on the $suite $arch build log: $found"
		fi
	done
done

# And the .rpm's logs: blhc reads a dpkg-buildpackage log, from the line
# naming its host architecture on, and allows for the lines of parallel
# jobs that make interleaves as DEB_BUILD_OPTIONS' parallel= says; these
# two lines go before rpmbuild's log, which has the same compiler commands
# (CMake's verbose makefiles, which the rpm build recipe's %cmake turns on).
for arch in "${archs[@]}"; do
	case $arch in
	amd64) rpm_arch=x86_64 ;;
	i386) rpm_arch=i686 ;;
	esac
	log=$out/packages/rpm/build-$rpm_arch.log
	say "blhc --buildd rpm/${log##*/}"
	{
		echo "DEB_BUILD_OPTIONS=parallel=$jobs"
		echo "dpkg-buildpackage: info: host architecture $arch"
		cat "$log"
	} >"$work/blhc-$rpm_arch.log"
	if ! found=$(blhc --buildd "$work/blhc-$rpm_arch.log" 2>&1) || [ -n "$found" ]; then
		die "blhc on the $rpm_arch .rpm's build log: $found"
	fi
done

# The build recipe's %check runs the tests (ctest), as rpm expands it.
rpmspec --load "$top/dist/debian.rpmmacros" -P "$top/dist/tvdetect.spec" 2>/dev/null |
	awk '/^%check$/ { on = 1; next } /^%[a-z]/ { on = 0 } on && !/^#/' | grep -q '\<ctest\>' ||
	die "the %check of dist/tvdetect.spec runs no ctest"

# ctest_summary LOG: the number of tests that the build whose log is LOG
# ran, and of those that skipped themselves; fails unless all passed.
ctest_summary() {
	local n
	n=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9][0-9]*\)$/\1/p' "$1")
	[ -n "$n" ] || die "${1#"$out"/} has no ctest summary of all tests passed"
	echo "$n $(sed -n '/^The following tests did not run:$/,/^[^ \t]/p' "$1" | grep -c '(Skipped)$')"
}
# Unless nocheck: every build ran the tests, all passed, and as many as
# doc/packaging.md says, as many skipping.
case " ${DEB_BUILD_OPTIONS:-} " in
*" nocheck "*) say "nocheck: the builds ran no test" ;;
*)
	# The figures as the paragraph gives them: the .debs' builds', then
	# the .rpm's, each "N tests, of which S skip", the i686 one's skips
	# after the x86_64 one's.
	text=$(tr -s '\n' ' ' <"$top/doc/packaging.md")
	mapfile -t figures < <(grep -o '[0-9]* tests, of which [0-9]* skip[^,]*, [0-9]* in the i686\|[0-9]* tests, of which [0-9]* skip' <<<"$text" |
		sed 's/^\([0-9]*\) tests, of which \([0-9]*\) skip[^,]*\(, \([0-9]*\) in the i686\)\{0,1\}$/\1 \2 \4/')
	[ ${#figures[@]} -eq 2 ] || die "doc/packaging.md gives no count of the package builds' tests"
	read -r deb_n deb_s _ <<<"${figures[0]}"
	read -r rpm_n rpm_s i686_s <<<"${figures[1]}"
	for log in "$out"/packages/{bookworm,trixie}/build-{amd64,i386}.log "$out"/packages/rpm/build-{x86_64,i686}.log; do
		read -r n skipped <<<"$(ctest_summary "$log")"
		case $log in
		*/rpm/build-i686.log) want="$rpm_n ${i686_s:-$rpm_s}" ;;
		*/rpm/*) want="$rpm_n $rpm_s" ;;
		*) want="$deb_n $deb_s" ;;
		esac
		say "${log#"$out"/packages/}: $n tests passed, $skipped of them skipped"
		[ "$n $skipped" = "$want" ] ||
			die "${log#"$out"/} ran $n tests, $skipped of them skipped; doc/packaging.md says ${want% *}, ${want#* }"
	done
	;;
esac
# The i686 .rpm was built where only hwdata's pci.ids is.
grep -q '^-- tvcards: default tables from /usr/share/hwdata/pci.ids$' "$out/packages/rpm/build-i686.log" ||
	die "the i686 .rpm was not built from /usr/share/hwdata/pci.ids"

trixie_root=$work/trixie-root
mkdir "$trixie_root"
tar -xpf "$check_tar" -C "$trixie_root"
# in_trixie COMMAND...: runs COMMAND in that system, without network.
in_trixie() {
	in_root --offline "$trixie_root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"
}

# lint SUITE CHANGES: each suite's lintian on its own builds.
lint() {
	local suite=$1 changes=$2
	case $suite in
	bookworm)
		lintian --pedantic --fail-on error,warning --tag-display-limit 0 -I "$changes"
		;;
	*)
		in_trixie lintian --pedantic --fail-on error,warning --tag-display-limit 0 -I \
			"/srv/$suite/${changes##*/}"
		;;
	esac
}

# The trixie builds' files, where trixie's lintian sees them.
mkdir -p "$trixie_root/srv/trixie"
cp "$out"/packages/trixie/*.{changes,buildinfo,dsc,deb} "$out"/packages/trixie/tvdetect_*.tar.* \
	"$trixie_root/srv/trixie/"

# lintian is the slow part: all builds' at once, in the background.
for suite in "${suites[@]}"; do
	for arch in "${archs[@]}"; do
		changes=$(grep "^$out/packages/$suite/tvdetect_[^_/]*_$arch\.changes\$" <<<"$written") ||
			die "scripts/packages.sh wrote no .changes for $suite $arch"
		lint "$suite" "$changes" >"$work/lintian-$suite-$arch" 2>&1 &
		lints+=("$!:$suite:$arch:${changes##*/}")
		bg+=("$!")
	done
done

# rpmlint on the .rpm of each architecture and the source .rpm (its build recipe),
# in one run: a filter of dist/tvdetect.rpmlintrc that none of them needs
# is an error.
mapfile -t rpms < <(grep "^$out/packages/rpm/.*\.rpm\$" <<<"$written")
say "rpmlint ${rpms[*]##*/}"
rpmlint -c "$top/dist/tvdetect.rpmlint.toml" -r "$top/dist/tvdetect.rpmlintrc" "${rpms[@]}" >"$work/rpmlint" 2>&1 || true
grep -v '^$' "$work/rpmlint" || true
grep -q ' 0 errors' "$work/rpmlint" || die "rpmlint reports errors on ${rpms[*]##*/}"
grep -q '\.src\.rpm$' <<<"$written" || die "scripts/packages.sh wrote no source .rpm"

for suite in "${suites[@]}"; do
	for arch in "${archs[@]}"; do
		case $arch in
		amd64) machine='Advanced Micro Devices X86-64' rpm_arch=x86_64 ;;
		i386) machine='Intel 80386' rpm_arch=i686 ;;
		esac
		pick() {
			grep "^$out/packages/$suite/$1\$" <<<"$written" ||
				die "scripts/packages.sh wrote no $2 for $suite $arch"
		}
		deb=$(pick "tvdetect_[^_]*_$arch\.deb" .deb)
		dbgsym=$(pick "tvdetect-dbgsym_[^_]*_$arch\.deb" -dbgsym.deb)
		rpm=$(grep "^$out/packages/rpm/tvdetect-[0-9][^/]*\.$rpm_arch\.rpm\$" <<<"$written") ||
			die "scripts/packages.sh wrote no $rpm_arch .rpm"

		root=$work/$suite-$arch
		dpkg-deb -x "$deb" "$root"
		debug=$(dpkg-deb -c "$dbgsym")
		for bin in usr/sbin/tvdetect usr/bin/tvcards; do
			readelf -h "$root/$bin" | grep -q "Machine: *$machine\$" ||
				die "$bin in $suite/${deb##*/} is not built for $arch"
			# The debug symbols of each program, found by its build ID.
			id=$(readelf -n "$root/$bin" | sed -n 's/.*Build ID: *//p')
			grep -q "/usr/lib/debug/\.build-id/${id:0:2}/${id:2}\.debug\$" <<<"$debug" ||
				die "${dbgsym##*/} has no debug symbols for $bin"
		done
		needed() { readelf -d "$root/$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | paste -s -d' '; }
		[ "$(needed usr/sbin/tvdetect)" = libc.so.6 ] ||
			die "tvdetect in $suite/${deb##*/} needs more than libc: $(needed usr/sbin/tvdetect)"
		case " $(needed usr/bin/tvcards) " in
		*" libpci.so.3 "*) ;;
		*) die "tvcards in $suite/${deb##*/} is not linked against libpci" ;;
		esac
		# The program's version is the package's, less a backport's suffix
		# and the Debian revision.
		# trixie's programs need trixie's libraries.
		case $suite in
		bookworm) version=$("$root/usr/bin/tvcards" --version) ;;
		*)
			cp -a "$root" "$trixie_root/srv/$arch-root"
			version=$(in_trixie "/srv/$arch-root/usr/bin/tvcards" --version)
			;;
		esac
		deb_version=$(dpkg-deb -f "$deb" Version)
		upstream=${deb_version%~bpo*}
		[ "$version" = "tvcards ${upstream%-*}" ] ||
			die "the packaged $suite $arch tvcards says: $version"
		[ "$(rpm -qp --qf '%{ARCH}' "$rpm" 2>/dev/null)" = "$rpm_arch" ] ||
			die "$suite/${rpm##*/} is not for $rpm_arch"
		# The .rpm's programs stripped, their debug information in the
		# debuginfo package, found by their build IDs.
		debuginfo=$(grep "^$out/packages/rpm/tvdetect-debuginfo-[^/]*\.$rpm_arch\.rpm\$" <<<"$written") ||
			die "scripts/packages.sh wrote no $rpm_arch debuginfo .rpm"
		rpm_root=$work/rpm-$suite-$arch
		mkdir "$rpm_root"
		rpm2cpio "$rpm" | (cd "$rpm_root" && cpio -idm --quiet)
		debug=$(rpm -qpl "$debuginfo" 2>/dev/null)
		for bin in usr/sbin/tvdetect usr/bin/tvcards; do
			! readelf -S "$rpm_root/$bin" | grep -q '\.debug_info\|\.symtab' ||
				die "$bin in ${rpm##*/} is not stripped"
			id=$(readelf -n "$rpm_root/$bin" | sed -n 's/.*Build ID: *//p')
			grep -q "^/usr/lib/debug/\.build-id/${id:0:2}/${id:2}\.debug\$" <<<"$debug" ||
				die "${debuginfo##*/} has no debug information for $bin"
		done
		rm -rf "$rpm_root"
		sh "$top/tests/dist/package_check.sh" "$deb" "$rpm" ||
			die "$suite/${deb##*/} and ${rpm##*/} do not hold what they should"
		say "$suite $arch: $deb_version: $(dpkg-deb -f "$deb" Depends)"
	done
	# Each suite's debhelper writes the maintainer scripts its own way.
	deb=$(grep "^$out/packages/$suite/tvdetect_[^_]*_amd64\.deb\$" <<<"$written")
	rpm=$(grep "^$out/packages/rpm/tvdetect-[0-9][^/]*\.x86_64\.rpm\$" <<<"$written")
	sh "$top/tests/dist/maintainer_check.sh" "$deb" "$rpm" ||
		die "the maintainer scripts of $suite/${deb##*/} or ${rpm##*/} do the wrong thing"
	say "$suite: the maintainer scripts do what they should"
done

failed=
for p in "${lints[@]}"; do
	IFS=: read -r pid suite arch changes <<<"$p"
	status=0
	wait "$pid" || status=$?
	say "lintian --pedantic ($suite's) $suite/$changes"
	grep -v '^running with root privileges' "$work/lintian-$suite-$arch" || true
	[ "$status" = 0 ] || { echo "lintian reports errors or warnings on $suite/$changes"; failed=1; }
done
bg=()
[ -z "$failed" ] || die "lintian reports errors or warnings"
