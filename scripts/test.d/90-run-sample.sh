# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# shellcheck shell=bash
# The README's run command from a clean clone of what is committed: it must
# build, run tvdetect on the sample system and have explain agree with it.
set -euo pipefail
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/../..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../lib.sh"

clone=$(mktemp -d)
trap 'rm -rf "$clone"' EXIT
git clone -q "$top" "$clone/tvdetect" || die "cannot clone $top"
TVDETECT_OUT=$clone/out "$clone/tvdetect/scripts/run-sample.sh" >"$clone/log" 2>&1 ||
	{ cat "$clone/log"; die "scripts/run-sample.sh failed in a clean clone"; }
for want in 'success i=2' '^'"${tvdetect_family2_command}"'\$$' \
	'tvdetect picks family 2 (saa7134) and writes' '"\\n'"${tvdetect_family2_command}"'\\n"'; do
	grep -q -- "$want" "$clone/log" ||
		{ cat "$clone/log"; die "run-sample.sh output lacks: $want"; }
done
say "run-sample.sh works from a clean clone"
