#!/usr/bin/env bash
# The package's own tests (debian/tests) as Debian's CI runs them:
# autopkgtest on the amd64 .changes that scripts/packages.sh built for each
# suite, with autopkgtest's unshare backend (a testbed in user and mount
# namespaces: no KVM, no network but the apt archive's), in a testbed made
# by mmdebstrap --variant=apt from the suite, bookworm and trixie side by
# side. The testbeds are kept in $TVDETECT_OUT/autopkgtest/ as tarballs
# named for a hash of what goes into them; autopkgtest brings them up to
# date (-U) on every run. TVDETECT_AUTOPKGTEST_SUITES picks other suites.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"

root_or_skip "the autopkgtest stage"
need_pkgs autopkgtest uidmap mmdebstrap debian-archive-keyring
out=${TVDETECT_OUT:-$top/out}
dir=$out/autopkgtest
read -r -a suites <<<"${TVDETECT_AUTOPKGTEST_SUITES:-bookworm trixie}"
arch=amd64
mkdir -p "$dir"
work=$(mktemp -d "$dir/work.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The unshare backend maps the testbed's users onto a range of the caller's
# subordinate ids: root needs 65536 of them.
for f in /etc/subuid /etc/subgid; do
	awk -F: '$1 == "root" && $3 >= 65536 { found = 1 } END { exit !found }' "$f" 2>/dev/null && continue
	say "adding root:1000000:65536 to $f (autopkgtest's unshare backend maps the testbed's users there)"
	echo root:1000000:65536 >>"$f"
done

# The packages of each suite, as scripts/packages.sh writes them.
if grep -q -- '--suite' "$top/scripts/packages.sh"; then
	args=()
	for suite in "${suites[@]}"; do args+=(--suite "$suite"); done
	written=$(bash "$top/scripts/packages.sh" "${args[@]}" "$arch")
	changes_of() { grep "^$out/packages/$1/tvdetect_[^/]*_$arch\.changes\$" <<<"$written"; }
else
	[ "${suites[*]}" = bookworm ] || die "scripts/packages.sh builds for bookworm only (TVDETECT_AUTOPKGTEST_SUITES=bookworm)"
	written=$(bash "$top/scripts/packages.sh" "$arch")
	changes_of() { grep "^$out/packages/tvdetect_[^/]*_$arch\.changes\$" <<<"$written"; }
fi

# The testbeds take the archive this machine's apt uses.
sources=$(apt_sources) || die "no Debian apt sources on this machine"
uris=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p; s/^deb  *\(\[[^]]*\] *\)\{0,1\}\([^ ]*\) .*/\2/p' "$sources")
mirror=$(grep -v security <<<"$uris" | head -n 1)
security=$(grep security <<<"$uris" | head -n 1)
if [ -z "$mirror" ] || [ -z "$security" ]; then
	die "no archive and security archive in $sources"
fi

pids=()
declare -A testbed
for suite in "${suites[@]}"; do
	lists=("deb $mirror $suite main" "deb $mirror $suite-updates main" "deb $security $suite-security main")
	key=$(printf '%s\n' "$suite" "$arch" apt "${lists[@]}" "$(dpkg-query -W -f='${Version}' mmdebstrap)" |
		sha256sum | cut -c1-16)
	testbed[$suite]=$dir/testbed-$suite-$arch-$key.tar
	[ -f "${testbed[$suite]}" ] && continue
	find "$dir" -maxdepth 1 -name "testbed-$suite-$arch-*.tar" -delete
	say "making the $suite testbed (mmdebstrap --variant=apt)"
	(mmdebstrap --quiet --variant=apt --architectures="$arch" "$suite" "$work/$suite.tar" "${lists[@]}" &&
		mv "$work/$suite.tar" "${testbed[$suite]}") >"$dir/mmdebstrap-$suite.log" 2>&1 &
	pids+=("$!:$suite")
done
for p in "${pids[@]}"; do
	wait "${p%%:*}" || { cat "$dir/mmdebstrap-${p#*:}.log"; die "mmdebstrap of the ${p#*:} testbed failed"; }
done

# Side by side: most of a run is apt and dpkg in the testbed, on one CPU.
t0=$(date +%s)
pids=()
for suite in "${suites[@]}"; do
	changes=$(changes_of "$suite") || die "scripts/packages.sh wrote no $arch .changes for $suite"
	rm -rf "${dir:?}/$suite"
	say "autopkgtest ${changes##*/} in the $suite testbed"
	(
		s=$(date +%s)
		status=0
		autopkgtest --output-dir "$dir/$suite" -U "$changes" -- unshare --arch "$arch" \
			--tarball "${testbed[$suite]}" >"$dir/$suite.log" 2>&1 || status=$?
		echo "$status $(($(date +%s) - s))" >"$work/$suite.status"
	) &
	pids+=("$!")
done
wait "${pids[@]}"

failed=0
for suite in "${suites[@]}"; do
	read -r status seconds <"$work/$suite.status"
	say "$suite: autopkgtest exited with $status in $seconds s (log: $dir/$suite.log)"
	sed 's/^/    /' "$dir/$suite/summary" 2>/dev/null || true
	# 0: every test passed; 2 would be a test skipped, which counts here.
	if [ "$status" != 0 ] || [ "$(grep -c ' PASS' "$dir/$suite/summary")" != 3 ]; then
		tail -n 80 "$dir/$suite.log"
		failed=1
	fi
done
say "autopkgtest of ${suites[*]} in $(($(date +%s) - t0)) s"
[ "$failed" = 0 ] || die "autopkgtest failed"
