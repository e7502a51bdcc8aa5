#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds everything, runs tvdetect on the sample system under examples/ in a
# private mount namespace (its /etc is a tmpfs holding the sample's files, the
# host's /etc is never touched), shows what it printed and the start script
# it wrote, and then has tvcards explain the same system.
set -euo pipefail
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
if [ -f "$run/rc.d/tv.sh" ]; then
	echo "--- /etc/rc.d/tv.sh as written ($(wc -c <"$run/rc.d/tv.sh") bytes, \$ marks a line end)"
	sed -n l "$run/rc.d/tv.sh"
else
	echo "--- no /etc/rc.d/tv.sh was written"
fi

say "tvcards explain --root $sample"
"$out/sample/tvcards/tvcards" explain --root "$sample" || true
