# The amd64 package's life on fresh bookworm systems (tests/pkg/lifecycle.sh):
# from 1.0.0, whose .deb is built here from the tagged commit by its own
# scripts/packages.sh, through upgrade, kernel installation and removal,
# local boards, reinstallation and purge, with no question from dpkg; then
# piuparts' installation and purge test, which fails on anything left
# behind. The system is cached in out/lifecycle/, named for a hash of what
# goes into it.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"

if [ "$(id -u)" -ne 0 ]; then
	[ -z "${CI:-}" ] || die "the life-cycle stage must run as root in CI"
	say "the life-cycle stage skipped: it needs root (mmdebstrap, chroot)"
	exit 0
fi
need_pkgs mmdebstrap debian-archive-keyring piuparts git
out=${TVDETECT_OUT:-$top/out}
dir=$out/lifecycle
mkdir -p "$dir"
work=$(mktemp -d "$dir/work.XXXXXX")
trap 'rm -rf "$work"' EXIT

new=$(bash "$top/scripts/packages.sh" --suite bookworm amd64 | grep '/tvdetect_[^/]*_amd64\.deb$') ||
	die "scripts/packages.sh made no amd64 .deb"

# 1.0.0, the last release whose tables were configuration files.
old_commit=de15b1b
old=$dir/tvdetect_1.0.0_amd64.deb
if [ ! -f "$old" ]; then
	say "building tvdetect 1.0.0 from $old_commit"
	git -C "$top" cat-file -e "$old_commit^{commit}" 2>/dev/null ||
		die "commit $old_commit of 1.0.0 is not in this clone (a shallow clone?)"
	mkdir "$work/v1.0.0"
	git -C "$top" archive "$old_commit" | tar -x -C "$work/v1.0.0"
	TVDETECT_OUT=$work/v1.0.0-out bash "$work/v1.0.0/scripts/packages.sh" amd64 \
		>"$dir/v1.0.0.log" 2>&1 || { tail -n 40 "$dir/v1.0.0.log"; die "cannot build 1.0.0"; }
	cp "$work/v1.0.0-out/packages/tvdetect_1.0.0_amd64.deb" "$old.part"
	mv "$old.part" "$old"
fi

sources=$(apt_sources) || die "no Debian bookworm apt sources on this machine"
pkgs=libpci3,pci.ids,libstdc++6
key=$(printf '%s\n' bookworm amd64 "$pkgs" | cat - "$sources" | sha256sum | cut -c1-16)
base=$dir/base-$key.tar.gz
if [ ! -f "$base" ]; then
	find "$dir" -maxdepth 1 -name 'base-*.tar.gz' -delete
	say "making the bookworm amd64 system (mmdebstrap)"
	mmdebstrap --quiet --variant=apt --include="$pkgs" \
		--aptopt='APT::Install-Recommends "false"' \
		bookworm "$work/base.tar.gz" "$sources" >"$dir/mmdebstrap.log" 2>&1 ||
		{ cat "$dir/mmdebstrap.log"; die "mmdebstrap failed"; }
	mv "$work/base.tar.gz" "$base"
fi

say "life cycle: 1.0.0 -> ${new##*/}"
mkdir -p "$dir/run"
bash "$top/tests/pkg/lifecycle.sh" "$base" "$old" "$new" "$dir/run" ||
	die "the package's life cycle failed (its system and dpkg's log: $dir/run)"
rm -rf "$dir/run/root"

say "piuparts --no-upgrade-test ${new##*/}"
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p; s/^deb  *\(\[[^]]*\] *\)\{0,1\}\([^ ]*\) .*/\2/p' "$sources" |
	grep -v security | head -n 1)
piuparts --no-upgrade-test --basetgz="$base" -d bookworm -m "$mirror" "$new" \
	>"$dir/piuparts.log" 2>&1 || { tail -n 60 "$dir/piuparts.log"; die "piuparts failed (log: $dir/piuparts.log)"; }
say "piuparts: $(grep -c 'PASS:' "$dir/piuparts.log") tests passed"
