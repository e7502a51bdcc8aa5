#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# scripts_check.sh SCRIPT...: the init script (as the build configured it),
# its helper and the packages' own maintainer scripts parse with sh -n and
# pass shellcheck. The .rpm's scriptlets have no #! line: they are run by
# /bin/sh.
set -u
status=0
for script in "$@"; do
	sh -n "$script" || { echo "$script: sh -n fails"; status=1; }
	shellcheck -s sh "$script" || { echo "$script: shellcheck fails"; status=1; }
done
exit $status
