# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# Fuzzing: each libFuzzer target (the hardware list reader, the card table
# reader, tvcards' card listing and alias list parsers, the kernel log
# reader, the board parser, and the alias list and pci.ids readers) for a
# bounded time (TVDETECT_FUZZ_SECONDS, 55 by default) under
# AddressSanitizer and UndefinedBehaviorSanitizer, both at once. They run
# side by side and share the CPUs: on two, each target has less of them
# than when there were three, and the stage takes the same time. Any crash, leak, sanitizer
# report or failed check fails the stage; the input that caused it is kept,
# and belongs in fuzz/regressions/<target>/ once it is fixed, where ctest
# replays it.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../lib.sh"

# clang 14 and the libFuzzer and sanitizer runtimes of that very version:
# another clang would look for its own in vain, or link a mismatched one.
need_cmds clang-14 clang++-14
cxx=clang++-14
cc=clang-14
for rt in libclang_rt.fuzzer-x86_64.a libclang_rt.asan-x86_64.a libclang_rt.ubsan_standalone-x86_64.a; do
	[ -f "$("$cxx" -print-file-name="$rt")" ] ||
		die "$cxx has no $rt in $("$cxx" -print-runtime-dir) (libclang-rt-14-dev)"
done
out=${TVDETECT_OUT:-$top/out}
seconds=${TVDETECT_FUZZ_SECONDS:-55}
mkdir -p "$out"
dir=$out/fuzz
# Coverage for the program's own code too, not just the targets, and a
# small read block, so that short inputs cross its edges. The fuzz targets
# belong to the tests' part of the build; only they are built here.
ninja_dir "$dir"
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_UNITY_BUILD_BATCH_SIZE="$unity_batch" \
	-DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
	-DTVDETECT_WERROR=ON -DBUILD_TESTING=ON -DTVDETECT_FUZZ=ON \
	-DTVDETECT_SANITIZE=address,undefined \
	-DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link -DTVDETECT_READ_BLOCK=512" \
	>"$dir.configure.log" 2>&1 ||
	{ cat "$dir.configure.log"; die "configure failed in $dir"; }
cmake --build "$dir" -j "$jobs" --target fuzz_hwconf fuzz_cardtable fuzz_listing fuzz_kmsg fuzz_board fuzz_aliases fuzz_pciids \
	>"$dir.build.log" 2>&1 || { cat "$dir.build.log"; die "build failed in $dir"; }

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
pids=()
for t in hwconf cardtable listing kmsg board aliases pciids; do
	# The working corpus grows from the seeds and is kept between runs.
	mkdir -p "$dir/corpus-$t" "$dir/findings-$t"
	# A target that never failed has no regressions yet.
	corpora=("$dir/corpus-$t" "$top/fuzz/corpus/$t")
	[ -d "$top/fuzz/regressions/$t" ] && corpora+=("$top/fuzz/regressions/$t")
	"$dir/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
		-dict="$top/fuzz/$t.dict" -max_len=8192 -timeout=10 \
		-rss_limit_mb=2048 -artifact_prefix="$dir/findings-$t/" \
		"${corpora[@]}" >"$dir/$t.log" 2>&1 &
	pids+=($!)
done
failed=0
i=0
for t in hwconf cardtable listing kmsg board aliases pciids; do
	wait "${pids[$i]}" || failed=1
	i=$((i + 1))
	runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/$t.log")
	say "fuzz_$t: ${runs:-?} inputs in ${seconds}s"
	if [ -n "$(ls -A "$dir/findings-$t")" ]; then
		tail -n 60 "$dir/$t.log"
		echo "inputs that failed: $(ls "$dir/findings-$t"/*)"
		failed=1
	fi
done
[ "$failed" = 0 ] || die "fuzzing found a problem (logs in $dir/*.log)"
