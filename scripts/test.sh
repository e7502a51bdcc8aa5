#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds everything and runs every check: each script in scripts/test.d in
# turn; the first that fails stops the run.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

need_pkgs "${base_pkgs[@]}"
start=$SECONDS
for stage in "$top"/scripts/test.d/*.sh; do
	say "${stage##*/}"
	began=$SECONDS
	bash "$stage" || die "${stage##*/} failed after $((SECONDS - began)) s"
	say "${stage##*/}: $((SECONDS - began)) s"
done
say "all checks passed in $((SECONDS - start)) s"
