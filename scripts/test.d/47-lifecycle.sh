# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# The amd64 package's life on fresh bookworm and trixie systems, the two
# suites side by side (tests/pkg/lifecycle.sh): from 1.0.0, whose .deb is
# built here from the tagged commit by its own scripts/packages.sh, through
# upgrade, two of the suite's own kernel packages installed and removed by
# dpkg, local boards, reinstallation and purge, with no question from dpkg;
# then piuparts' installation and purge test, which fails on anything left
# behind. And the life of the .rpm that rpmbuild made, with Debian's rpm on
# bookworm (tests/pkg/rpm-lifecycle.sh). The systems are cached in out/lifecycle/,
# named for a hash of what goes into them; the kernel packages in
# out/lifecycle/kernels-SUITE/, under their archive names.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../lib.sh"

root_or_skip "the life-cycle stage"
need_cmds mmdebstrap piuparts git cmake
out=${TVDETECT_OUT:-$top/out}
dir=$out/lifecycle
suites=(bookworm trixie)
mkdir -p "$dir"
work=$(mktemp -d "$dir/work.XXXXXX")
trap 'rm -rf "$work"' EXIT

built=$(bash "$top/scripts/packages.sh" "${suites[@]/#/--suite=}" amd64) || die "scripts/packages.sh failed"
# new_deb SUITE: the amd64 .deb built for SUITE.
new_deb() {
	grep "/$1/tvdetect_[^/]*_amd64\.deb\$" <<<"$built" ||
		die "scripts/packages.sh made no amd64 .deb for $1"
}
# The x86_64 .rpm, as rpmbuild made it.
rpm=$(grep '/rpm/tvdetect-[0-9][^/]*\.x86_64\.rpm$' <<<"$built") || die "scripts/packages.sh made no x86_64 .rpm"

# 1.0.0, the last release whose tables were configuration files: the
# upgrade's start on every suite.
old_commit=de15b1b
old=$dir/tvdetect_1.0.0_amd64.deb
old_rpm=$dir/tvdetect-1.0.0-1.x86_64.rpm
old_deb() {
	[ ! -f "$old" ] || [ ! -f "$old_rpm" ] || return 0
	echo "building tvdetect 1.0.0 from $old_commit"
	git -C "$top" cat-file -e "$old_commit^{commit}" 2>/dev/null ||
		die "commit $old_commit of 1.0.0 is not in this clone (a shallow clone?)"
	mkdir "$work/v1.0.0"
	git -C "$top" archive "$old_commit" | tar -x -C "$work/v1.0.0"
	TVDETECT_OUT=$work/v1.0.0-out bash "$work/v1.0.0/scripts/packages.sh" amd64 \
		>"$dir/v1.0.0.log" 2>&1 || { tail -n 40 "$dir/v1.0.0.log"; die "cannot build 1.0.0"; }
	cp "$work/v1.0.0-out/packages/tvdetect_1.0.0_amd64.deb" "$old.part"
	cp "$work/v1.0.0-out/packages/"tvdetect-1.0.0-*.x86_64.rpm "$old_rpm.part"
	mv "$old_rpm.part" "$old_rpm"
	mv "$old.part" "$old"
}

# Each suite's apt sources: this machine's bookworm ones, renamed for trixie.
host_sources=$(apt_sources) || die "no Debian bookworm apt sources on this machine"
for suite in "${suites[@]}"; do
	mkdir -p "$work/sources-$suite"
	sed "s/bookworm/$suite/g" "$host_sources" >"$work/sources-$suite/$suite.${host_sources##*.}"
done
sources_of() { echo "$work/sources-$1/$1.${host_sources##*.}"; }

# base SUITE [PACKAGE,...]: the path of the cached system of SUITE with
# PACKAGE..., made when missing.
base() {
	local suite=$1 pkgs=libpci3,pci.ids,libstdc++6${2:+,$2} key name tar
	name=base-$suite${2:+-${2//,/-}}
	key=$(printf '%s\n' "$suite" amd64 "$pkgs" | cat - "$(sources_of "$suite")" | sha256sum | cut -c1-16)
	tar=$dir/$name-$key.tar.gz
	if [ ! -f "$tar" ]; then
		find "$dir" -maxdepth 1 -name "$name-????????????????.tar.gz" -exec rm -rf {} +
		mmdebstrap --quiet --variant=apt --include="$pkgs" \
			--aptopt='APT::Install-Recommends "false"' \
			"$suite" "$work/$name.tar.gz" "$(sources_of "$suite")" >"$dir/$name.log" 2>&1 ||
			{ cat "$dir/$name.log" >&2; die "mmdebstrap of $name failed"; }
		mv "$work/$name.tar.gz" "$tar"
	fi
	echo "$tar"
}

# kernels SUITE: the two newest of the suite's own kernel packages, older
# first; downloaded once.
kernels() {
	suite_kernels "$1" 2 "$dir/kernels-$1"
}

# prepare SUITE: its system and its kernels, cached; their paths in
# $work/SUITE.base and $work/SUITE.kernels.
prepare() {
	base "$1" kmod,linux-base >"$work/$1.base"
	kernels "$1" >"$work/$1.kernels"
}

# suite SUITE: the life cycle and piuparts on SUITE; prints what it did.
suite() {
	local suite=$1 new base ks mirror t0=$SECONDS
	new=$(new_deb "$suite")
	base=$(cat "$work/$suite.base")
	mapfile -t ks <"$work/$suite.kernels"
	echo "life cycle on $suite: 1.0.0 -> ${new##*/}, kernels ${ks[0]##*/} ${ks[1]##*/}"
	mkdir -p "$dir/run-$suite"
	bash "$top/tests/pkg/lifecycle.sh" "$base" "$old" "$new" "${ks[@]}" "$dir/run-$suite" ||
		die "the package's life cycle on $suite failed (its system and dpkg's log: $dir/run-$suite)"
	rm -rf "$dir/run-$suite/root"
	echo "life cycle on $suite: $((SECONDS - t0)) s"
	t0=$SECONDS
	mirror=$(apt_uris "$(sources_of "$suite")" | grep -v security | head -n 1)
	echo "piuparts --no-upgrade-test ${new##*/} on $suite"
	piuparts --no-upgrade-test --basetgz="$base" -d "$suite" -m "$mirror" "$new" \
		>"$dir/piuparts-$suite.log" 2>&1 ||
		{ tail -n 60 "$dir/piuparts-$suite.log"; die "piuparts on $suite failed (log: $dir/piuparts-$suite.log)"; }
	echo "piuparts on $suite: $(grep -c 'PASS:' "$dir/piuparts-$suite.log") tests passed in $((SECONDS - t0)) s"
}

rpm_life() {
	local base t0=$SECONDS
	base=$(cat "$work/rpm.base")
	echo "the .rpm's life cycle: ${rpm##*/}"
	mkdir -p "$dir/run-rpm"
	bash "$top/tests/pkg/rpm-lifecycle.sh" "$base" "$old_rpm" "$rpm" "$dir/run-rpm" ||
		die "the .rpm's life cycle failed (its system and rpm's log: $dir/run-rpm)"
	rm -rf "$dir/run-rpm/root"
	echo "the .rpm's life cycle: $((SECONDS - t0)) s"
}

# side_by_side WHAT NAME:CMD...: runs each CMD (a function and its
# argument) at once, its output in $work/NAME.out, shown when it ends.
side_by_side() {
	local what=$1 p pids=() failed=0
	shift
	for p in "$@"; do
		# shellcheck disable=SC2086 # a function and its argument
		${p#*:} >"$work/${p%%:*}.out" 2>&1 &
		pids+=("$!:${p%%:*}")
	done
	for p in "${pids[@]}"; do
		wait "${p%%:*}" || failed=1
		sed 's/^/==> /' "$work/${p#*:}.out"
	done
	[ "$failed" = 0 ] || die "$what failed"
}

# The 1.0.0 build and the systems, then the life cycles, side by side: most
# of each is dpkg, depmod or mmdebstrap on one CPU.
rpm_base() { base bookworm rpm >"$work/rpm.base"; }
prep=(old:old_deb rpm-base:rpm_base)
runs=()
for s in "${suites[@]}"; do
	prep+=("$s-prep:prepare $s")
	runs+=("$s:suite $s")
done
side_by_side "making the systems" "${prep[@]}"
side_by_side "the life cycle" "${runs[@]}" rpm:rpm_life
