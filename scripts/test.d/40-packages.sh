# The packages as scripts/packages.sh builds them for amd64 and i386, with
# Debian's build flags: lintian reports no error and no warning on either
# .deb, and each holds programs of its architecture, tvdetect linked against
# libc only and tvcards against libpci, showing PCI names.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"

need_pkgs lintian binutils rpm
out=${TVDETECT_OUT:-$top/out}
written=$(bash "$top/scripts/packages.sh" amd64 i386)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for arch in amd64 i386; do
	case $arch in
	amd64) machine='Advanced Micro Devices X86-64' rpm_arch=x86_64 ;;
	i386) machine='Intel 80386' rpm_arch=i686 ;;
	esac
	deb=$(grep "^$out/packages/tvdetect_.*_$arch\.deb\$" <<<"$written") ||
		die "scripts/packages.sh wrote no .deb for $arch"
	rpm=$(grep "^$out/packages/tvdetect-.*\.$rpm_arch\.rpm\$" <<<"$written") ||
		die "scripts/packages.sh wrote no .rpm for $arch"
	say "lintian ${deb##*/}"
	status=0
	lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/tags" 2>&1 || status=$?
	grep -v '^running with root privileges' "$work/tags" || true
	[ "$status" = 0 ] || die "lintian reports errors or warnings on ${deb##*/}"

	root=$work/$arch
	dpkg-deb -x "$deb" "$root"
	for bin in usr/sbin/tvdetect usr/bin/tvcards; do
		readelf -h "$root/$bin" | grep -q "Machine: *$machine\$" ||
			die "$bin in ${deb##*/} is not built for $arch"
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
	say "$arch: $(dpkg-deb -f "$deb" Depends)"
done
