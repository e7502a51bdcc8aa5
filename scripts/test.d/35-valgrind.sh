# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# The end-to-end cases and the fault injection runs once more, each run of
# the binary under valgrind's memcheck: any memory error or leak makes the
# run exit with 99, which no case expects. Quiet, so that the expected standard error still matches.
# Only the native binary: memcheck on i386 needs the i386 C library's debug
# symbols, which this machine's architecture does not install; the i386 runs
# are covered by the sanitizer stage.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../lib.sh"

need_cmds valgrind
out=${TVDETECT_OUT:-$top/out}
mkdir -p "$out"
native_build "$out"

# valgrind's own words go to a log of each run, not into the standard error
# the cases compare: bookworm's valgrind says a word about every program
# that tries openat2, which it does not know (tvcards then walks --root
# itself). An error still makes the run exit with 99; its log is shown.
logs=$out/valgrind-logs
rm -rf "$logs"
mkdir -p "$logs"
export TVDETECT_TEST_WRAPPER="valgrind -q --log-file=$logs/%p.log --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible --track-fds=no"
# Through ctest, one case per CPU at a time.
if ! ctest --test-dir "$out/native" -L '^(e2e|fault)$' -j "$jobs" --output-on-failure; then
	grep -l '^==[0-9]*==' "$logs"/*.log 2>/dev/null | xargs -r cat
	die "end-to-end cases or fault injection runs under valgrind failed"
fi
# Every report of memcheck is a line of "==PID=="; the notes of "--PID--".
if grep -q '^==[0-9]*==' "$logs"/*.log 2>/dev/null; then
	grep -l '^==[0-9]*==' "$logs"/*.log | xargs cat
	die "valgrind reported errors"
fi
