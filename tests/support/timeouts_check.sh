#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# timeouts_check.sh BUILD_DIR CTEST: every test of the build, those that
# GoogleTest's discovery lists too, ends within a limit near its need: the
# build's default of 60 s (DartConfiguration.tcl's TimeOut, which CTest
# gives each test without a TIMEOUT of its own), or a TIMEOUT of its own of
# at most 300 s. A hang then fails in minutes, whatever test it is in.
set -eu
build=$1
ctest=$2
default=$(sed -n 's/^TimeOut: *//p' "$build/DartConfiguration.tcl")
[ "$default" = 60 ] || { echo "the tests' default time limit is ${default:-not set}, not 60 s"; exit 1; }
"$ctest" --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, sys
tests = json.load(sys.stdin)["tests"]
if not tests:
    sys.exit("ctest lists no tests")
long = []
for t in tests:
    own = [p["value"] for p in t.get("properties", []) if p["name"] == "TIMEOUT"]
    if own and not 0 < own[0] <= 300:
        long.append("%s: TIMEOUT %s" % (t["name"], own[0]))
if long:
    sys.exit("time limits of none or over 300 s:\n" + "\n".join(long))
print("%d tests, each with a time limit of at most 300 s" % len(tests))'
