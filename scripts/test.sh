#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what the tests need (scripts/install-deps.sh), then builds
# everything and runs every check: each script in scripts/test.d in turn;
# the first that fails stops the run. One stage alone, once the packages
# are there: bash scripts/test.d/NN-name.sh
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"

bash "$top/scripts/install-deps.sh"
start=$SECONDS
for stage in "$top"/scripts/test.d/*.sh; do
	say "${stage##*/}"
	began=$SECONDS
	bash "$stage" || die "${stage##*/} failed after $((SECONDS - began)) s"
	say "${stage##*/}: $((SECONDS - began)) s"
done
say "all checks passed in $((SECONDS - start)) s"
