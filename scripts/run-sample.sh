#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# Builds everything, runs tvdetect on the sample system under examples/ in a
# private mount namespace (its /etc is a tmpfs holding the sample's files, the
# host's /etc is never touched), shows what it printed and the start script
# it wrote, and then has tvcards explain the same system.
set -euo pipefail
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"

bash "$top/scripts/install-deps.sh" sample
out=${TVDETECT_OUT:-$top/out}
mkdir -p "$out"
say "building in $out/sample"
configure_build "$out/sample" -DBUILD_TESTING=OFF
sample=$out/sample/examples
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT

say "tvdetect on the sample system ($sample/etc as /etc)"
sh "$top/tests/support/run-in-etc.sh" "$sample/etc" "$run" "$out/sample/tvdetect" ||
	die "no private mount namespace (run as root, or allow unprivileged user namespaces)"
echo "--- standard output"
cat "$run/stdout"
echo "--- standard error"
cat "$run/stderr"
echo "--- exit status: $(cat "$run/status")"
if [ -f "$run/rc.d/${tvdetect_start_script_name}" ]; then
	echo "--- ${tvdetect_start_script} as written ($(wc -c <"$run/rc.d/${tvdetect_start_script_name}") bytes, \$ marks a line end)"
	sed -n l "$run/rc.d/${tvdetect_start_script_name}"
else
	echo "--- no ${tvdetect_start_script} was written"
fi

say "tvcards explain --root $sample"
"$out/sample/tvcards/tvcards" explain --root "$sample" || true
