#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The package's own tests (debian/tests) as Debian's CI runs them:
# autopkgtest on the amd64 .changes that scripts/packages.sh built for each
# suite, with autopkgtest's unshare backend (a testbed in user and mount
# namespaces: no KVM, no network but the apt archive's), in a testbed made
# by mmdebstrap --variant=apt from the suite, bookworm and trixie side by
# side. The testbeds are kept in $TVDETECT_OUT/autopkgtest/ as tarballs
# named for a hash of what goes into them; autopkgtest brings them up to
# date (-U) on every run. TVDETECT_AUTOPKGTEST_SUITES picks other suites.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../lib.sh"

root_or_skip "the autopkgtest stage"
need_cmds autopkgtest newuidmap mmdebstrap
out=${TVDETECT_OUT:-$top/out}
dir=$out/autopkgtest
read -r -a suites <<<"${TVDETECT_AUTOPKGTEST_SUITES:-bookworm trixie}"
arch=amd64
mkdir -p "$dir"
work=$(mktemp -d "$dir/work.XXXXXX")
trap 'rm -rf "$work"' EXIT

subids_for_root

# The packages of each suite, as scripts/packages.sh writes them.
args=()
for suite in "${suites[@]}"; do args+=(--suite "$suite"); done
written=$(bash "$top/scripts/packages.sh" "${args[@]}" "$arch")

# The testbeds take the archive this machine's apt uses.
sources=$(apt_sources) || die "no Debian apt sources on this machine"
uris=$(apt_uris "$sources")
mirror=$(grep -v security <<<"$uris" | head -n 1)
security=$(grep security <<<"$uris" | head -n 1)
if [ -z "$mirror" ] || [ -z "$security" ]; then
	die "no archive and security archive in $sources"
fi

t0=$(date +%s)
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
[ ${#pids[@]} -eq 0 ] || say "testbeds made in $(($(date +%s) - t0)) s"

# Side by side: most of a run is apt and dpkg in the testbed, on one CPU.
t0=$(date +%s)
pids=()
for suite in "${suites[@]}"; do
	changes=$(grep "^$out/packages/$suite/tvdetect_[^/]*_$arch\.changes\$" <<<"$written") ||
		die "scripts/packages.sh wrote no $arch .changes for $suite"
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

# One line a test in the summary, each PASS: a skipped test fails here too.
tests=$(grep -cE '^(Tests|Test-Command):' "$top/debian/tests/control")
failed=0
for suite in "${suites[@]}"; do
	read -r status seconds <"$work/$suite.status"
	say "$suite: autopkgtest exited with $status in $seconds s (log: $dir/$suite.log)"
	summary=$dir/$suite/summary
	sed 's/^/    /' "$summary" 2>/dev/null || true
	if [ "$status" = 0 ] && [ "$(grep -c ' PASS$' "$summary")" = "$tests" ] &&
		[ "$(wc -l <"$summary")" = "$tests" ]; then
		continue
	fi
	failed=1
	# What each test that did not pass printed; the log's errors when none
	# printed anything (the testbed or the installation failed).
	shown=
	while read -r t _; do
		for f in "$dir/$suite/$t-stdout" "$dir/$suite/$t-stderr"; do
			[ -s "$f" ] || continue
			say "$suite: ${f##*/}"
			cat "$f"
			shown=1
		done
	done < <(grep -v ' PASS$' "$summary" 2>/dev/null)
	[ -n "$shown" ] || tr '\r' '\n' <"$dir/$suite.log" |
		grep -iE 'error|fail|badpkg|tvcards:|tvdetect:' | uniq | tail -n 40 || true
done
say "autopkgtest of ${suites[*]} in $(($(date +%s) - t0)) s"
[ "$failed" = 0 ] || die "autopkgtest failed"
