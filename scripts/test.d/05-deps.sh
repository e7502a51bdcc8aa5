# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# Every package the stages need is installed (scripts/install-deps.sh
# --check): a stage that lacks one fails here, by the package's name, not
# halfway through with a tool's error.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../lib.sh"

bash "$top/scripts/install-deps.sh" --check test
say "every package the tests need is installed"
