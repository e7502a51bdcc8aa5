#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# rules_check.sh PROMTOOL RULES TESTS: promtool checks the alert rules and
# runs the tests of them (which name the rules file themselves); 77 where
# no promtool was found.
set -eu
promtool=$1
[ -n "$promtool" ] || { echo "promtool (package prometheus) not found"; exit 77; }
"$promtool" check rules "$2"
"$promtool" test rules "$3"
