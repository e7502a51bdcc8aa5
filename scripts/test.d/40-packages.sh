# The packages as scripts/packages.sh builds them for amd64 and i386, each
# with dpkg-buildpackage in a build root of its own architecture: lintian
# --pedantic on each build's .changes (source, package, debug symbols)
# reports no error and no warning, rpmlint no error on the .rpm; each holds
# programs of its architecture, tvdetect linked against libc only and
# tvcards against libpci, showing PCI names; the .deb and the .rpm hold the
# same files (tests/dist/package_check.sh), and their maintainer scripts
# enable the units and clean up on purge without starting anything
# (tests/dist/maintainer_check.sh).
set -euo pipefail
. "$(dirname "$0")/../lib.sh"

root_or_skip "the package stage"

need_pkgs lintian binutils rpm rpmlint cpio init-system-helpers
# The packaged i386 tvcards is run here too; it links libsystemd (status
# asks systemd for the boot jobs).
need_foreign_arch i386
need_pkgs "${i386_pkgs[@]}" libsystemd0:i386
out=${TVDETECT_OUT:-$top/out}
written=$(bash "$top/scripts/packages.sh" amd64 i386)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for arch in amd64 i386; do
	case $arch in
	amd64) machine='Advanced Micro Devices X86-64' rpm_arch=x86_64 ;;
	i386) machine='Intel 80386' rpm_arch=i686 ;;
	esac
	pick() { grep "^$out/packages/$1\$" <<<"$written" || die "scripts/packages.sh wrote no $2 for $arch"; }
	deb=$(pick "tvdetect_[^_]*_$arch\.deb" .deb)
	dbgsym=$(pick "tvdetect-dbgsym_[^_]*_$arch\.deb" -dbgsym.deb)
	changes=$(pick "tvdetect_[^_]*_$arch\.changes" .changes)
	rpm=$(pick "tvdetect-[^/]*\.$rpm_arch\.rpm" .rpm)

	say "lintian --pedantic ${changes##*/}"
	status=0
	lintian --pedantic --fail-on error,warning --tag-display-limit 0 -I "$changes" \
		>"$work/tags" 2>&1 || status=$?
	grep -v '^running with root privileges' "$work/tags" || true
	[ "$status" = 0 ] || die "lintian reports errors or warnings on ${changes##*/}"

	say "rpmlint ${rpm##*/}"
	status=0
	rpmlint -r "$top/dist/tvdetect.rpmlintrc" "$rpm" >"$work/rpmlint" 2>&1 || status=$?
	grep -v '^$' "$work/rpmlint" || true
	grep -q ' 0 errors' "$work/rpmlint" || die "rpmlint reports errors on ${rpm##*/}"

	root=$work/$arch
	dpkg-deb -x "$deb" "$root"
	debug=$(dpkg-deb -c "$dbgsym")
	for bin in usr/sbin/tvdetect usr/bin/tvcards; do
		readelf -h "$root/$bin" | grep -q "Machine: *$machine\$" ||
			die "$bin in ${deb##*/} is not built for $arch"
		# The debug symbols of each program, found by its build ID.
		id=$(readelf -n "$root/$bin" | sed -n 's/.*Build ID: *//p')
		grep -q "/usr/lib/debug/\.build-id/${id:0:2}/${id:2}\.debug\$" <<<"$debug" ||
			die "${dbgsym##*/} has no debug symbols for $bin"
	done
	needed() { readelf -d "$root/$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | paste -s -d' '; }
	[ "$(needed usr/sbin/tvdetect)" = libc.so.6 ] ||
		die "tvdetect in ${deb##*/} needs more than libc: $(needed usr/sbin/tvdetect)"
	case " $(needed usr/bin/tvcards) " in
	*" libpci.so.3 "*) ;;
	*) die "tvcards in ${deb##*/} is not linked against libpci" ;;
	esac
	version=$("$root/usr/bin/tvcards" --version)
	[ "$version" = "tvcards $(dpkg-deb -f "$deb" Version)" ] ||
		die "the packaged $arch tvcards says: $version"
	[ "$(rpm -qp --qf '%{ARCH}' "$rpm" 2>/dev/null)" = "$rpm_arch" ] ||
		die "${rpm##*/} is not for $rpm_arch"
	sh "$top/tests/dist/package_check.sh" "$deb" "$rpm" ||
		die "${deb##*/} and ${rpm##*/} do not hold what they should"
	say "$arch: $(dpkg-deb -f "$deb" Depends)"
done
deb=$(grep "^$out/packages/tvdetect_[^_]*_amd64\.deb\$" <<<"$written")
rpm=$(grep "^$out/packages/tvdetect-[^/]*\.x86_64\.rpm\$" <<<"$written")
sh "$top/tests/dist/maintainer_check.sh" "$deb" "$rpm" ||
	die "the maintainer scripts of ${deb##*/} or ${rpm##*/} do the wrong thing"
