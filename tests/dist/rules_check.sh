#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# rules_check.sh PROMTOOL RULES TESTS: promtool checks the alert rules and
# runs the tests of them (which name the rules file tvdetect.rules.yml, next
# to them); 77 where no promtool was found.
set -eu
promtool=$1
[ -n "$promtool" ] || { echo "promtool (package prometheus) not found"; exit 77; }
"$promtool" check rules "$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$2" "$work/tvdetect.rules.yml"
cp "$3" "$work/tests.yml"
"$promtool" test rules "$work/tests.yml"
