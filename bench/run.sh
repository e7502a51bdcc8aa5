#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# bench/run.sh: measures tvdetect as a process, the x86_64 and the i386
# build, and prints:
#  (a) a whole run on a realistic system (40 devices, three tables of a few
#      hundred cards, family 2 matches) against a floor process that does
#      only what every detection run must: reads the same four files, the
#      tables each into one block, prints the same fixed lines and replaces
#      the same start script (bench/floor.cpp; target: at most 1.10); and,
#      with no target, against the reads and the replace alone;
#  (b) CPU time (user + system) on a 50 MiB hardware list of about 220,000
#      devices, no TV card, against wc -l on the same file: without card
#      tables, and with tables of the real size (the build's default
#      tables, or BENCH_CARDS cards each, 100 without default tables;
#      target: at most 3); then each table's cards ten times over against
#      the real size (target: at most 1.5);
#  (c) peak resident memory on that file, real-size tables, against its
#      size (target: under 2);
#  a table of CPU time against the number of devices and of cards per
#      table, so that the growth of the cost can be seen;
#  tvcards status on 1,000 TV cards and three alias lists of a real
#      kernel's size (bench/status-cards.sh; target: at most 1 s).
# Then the Google Benchmark figures for the reader and the matcher, when
# that library is installed. tvdetect has fixed paths under /etc, so every
# run happens in a private mount namespace with a tmpfs over /etc.
#
# Environment: TVDETECT_OUT (build directory, default out/), BENCH_RUNS_A
# (runs per round for (a), default 200), BENCH_RUNS_B (per round for (b),
# default 10),
# BENCH_CARDS (default 100), BENCH_GROWTH=0 to leave out the growth table,
# BENCH_TVDETECT and BENCH_TVDETECT32 (other builds of tvdetect to measure,
# an earlier version say).
set -euo pipefail
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../scripts/lib.sh"

if [ "${1:-}" != --inside ]; then
	bash "$top/scripts/install-deps.sh" bench
	out=${TVDETECT_OUT:-$top/out}
	mkdir -p "$out"
	say "building (out/bench, out/bench-i386)"
	# Measured as the package builds them, with Debian's hardening flags:
	# bind now, the stack protector and the fortified calls have their
	# cost, the floor's as well as tvdetect's.
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all
	cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
	cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
	ldflags=$(dpkg-buildflags --get LDFLAGS)
	# The benchmark is part of the tests' build; only what it runs is
	# built.
	cmake -S "$top" -B "$out/bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
		-DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
		-DBUILD_TESTING=ON >"$out/bench.configure.log" 2>&1 ||
		{ cat "$out/bench.configure.log"; die "configure failed"; }
	targets=(tvdetect tvcards bench_make_system bench_floor bench_alternate default_tables)
	grep -q 'reader_bench skipped' "$out/bench.configure.log" ||
		targets+=(reader_bench)
	cmake --build "$out/bench" -j "$jobs" --target "${targets[@]}" \
		>"$out/bench.build.log" 2>&1 ||
		{ cat "$out/bench.build.log"; die "build failed"; }
	cmake -S "$top" -B "$out/bench-i386" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DBUILD_TESTING=ON -DCMAKE_C_FLAGS="-m32 $cflags" \
		-DCMAKE_CXX_FLAGS="-m32 $cxxflags" \
		-DCMAKE_EXE_LINKER_FLAGS="-m32 $ldflags" -DTVCARDS_LIBPCI=OFF \
		>"$out/bench-i386.configure.log" 2>&1 ||
		{ cat "$out/bench-i386.configure.log"; die "configure failed (i386)"; }
	cmake --build "$out/bench-i386" -j "$jobs" --target tvdetect bench_floor \
		>"$out/bench-i386.build.log" 2>&1 ||
		{ cat "$out/bench-i386.build.log"; die "build failed (i386)"; }
	work=$(mktemp -d)
	trap 'rm -rf "$work"' EXIT
	# awk is reached through /etc/alternatives, which the namespace hides.
	export BENCH_AWK
	BENCH_AWK=$(readlink -f "$(command -v awk)")
	if [ "$(id -u)" -eq 0 ]; then
		unshare --mount --propagation private bash "$0" --inside "$out" "$work"
	else
		unshare -r -m bash "$0" --inside "$out" "$work"
	fi
	say "tvcards status on many cards"
	bash "$top/bench/status-cards.sh" "$out/bench/tvcards/tvcards"
	if [ -x "$out/bench/bench/reader_bench" ]; then
		say "Google Benchmark: reader and matcher"
		"$out/bench/bench/reader_bench" --benchmark_min_time=0.2
	fi
	exit 0
fi

# Inside the namespace: never in the host's, whose /etc the tmpfs would hide.
mounts_are_private || die "--inside: not in a mount namespace of its own; nothing mounted"
out=$2
work=$3
bin=${BENCH_TVDETECT:-$out/bench/tvdetect}
bin32=${BENCH_TVDETECT32:-$out/bench-i386/tvdetect}
make_system=$out/bench/bench/bench_make_system
floor=$out/bench/bench/bench_floor
floor32=$out/bench-i386/bench/bench_floor
alternate=$out/bench/bench/bench_alternate
cards=${BENCH_CARDS:-100}
# The default tables of the build, when there are (and BENCH_CARDS is not
# set), are the real size.
defaults=$out/bench/data/recovery
[ -z "${BENCH_CARDS:-}" ] && [ -f "$defaults/${tvdetect_family0_table}" ] || defaults=
mount -t tmpfs tvdetect-bench /etc
awk() { "$BENCH_AWK" "$@"; }
archs="x86_64 i386"
prog() { if [ "$1" = i386 ]; then echo "$bin32"; else echo "$bin"; fi; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v a="$1" 'BEGIN { printf "%.2f ms", a * 1000 }'; }
# Empties the tmpfs over /etc.
clear_etc() { find /etc -mindepth 1 -delete; }

# Whether the floor F prints what tvdetect printed into a.out and a.err,
# but the reader's count lines, and writes the same script.
floor_agrees() {
	"$1" >"$work/f.out" 2>"$work/f.err" &&
		cmp -s "$work/f.out" "$work/a.out" &&
		head -n 1 "$work/a.err" | cmp -s - "$work/f.err" &&
		printf '\n%s\n' "${tvdetect_family2_command}" | cmp -s - "${tvdetect_start_script}"
}

echo "== (a) realistic system: tvdetect against the floor"
"$make_system" realistic /etc
echo "   hwconf $(stat -c %s "${tvdetect_hwconf}") bytes;" \
	"tables $(stat -c %s "${tvdetect_family0_path}")," \
	"$(stat -c %s "${tvdetect_family1_path}")," \
	"$(stat -c %s "${tvdetect_family2_path}") bytes"
# Runs of a millisecond drift with the machine's load: on one CPU, five
# rounds that each take the three in turn (bench/alternate.cpp), and the
# middle ratio of medians is the figure.
# The last CPU this script may use.
pin=$(taskset -cp $$ | sed 's/.*: //; s/.*[,-]//')
for arch in $archs; do
	b=$(prog "$arch")
	f=$floor
	[ "$arch" = i386 ] && f=$floor32
	rm -f "${tvdetect_start_script}"
	"$b" >"$work/a.out" 2>"$work/a.err" || true
	printf '\n%s\n' "${tvdetect_family2_command}" | cmp -s - "${tvdetect_start_script}" ||
		{ echo "the realistic system did not match family 2 ($arch)" >&2; exit 1; }
	rm "${tvdetect_start_script}"
	floor_agrees "$f" ||
		{ echo "the floor does not do what tvdetect does ($arch)" >&2; exit 1; }
	: >"$work/a.ratios"
	for _ in 1 2 3 4 5; do
		taskset -c "$pin" "$alternate" "${BENCH_RUNS_A:-200}" \
			"$f" "$b" "$f,--reads" >"$work/a.times"
		{ read -r fm fc; read -r tm tc; read -r rm _; } <"$work/a.times"
		echo "$(ratio "$tm" "$fm") $(ratio "$tc" "$fc") $fm $tm $(ratio "$tm" "$rm") $rm" >>"$work/a.ratios"
	done
	sort -n "$work/a.ratios" >"$work/a.sorted"
	read -r ra rc fm tm rr rm < <(sed -n 3p "$work/a.sorted")
	echo "   $arch: rounds (wall, CPU): $(cut -d' ' -f1,2 "$work/a.ratios" | tr '\n' ';' | sed 's/;$//; s/;/; /g')"
	echo "   $arch: floor $(ms "$fm"), tvdetect $(ms "$tm"), reads alone $(ms "$rm") (median wall time, middle round)"
	echo "   (a) $arch: wall time ratio: $ra   CPU time ratio: $rc   target <= 1.10"
	echo "   (a) $arch: against the reads alone: $rr   (no target)"
done

echo "== (b) 50 MiB hardware list, no TV card: CPU time against wc -l"
# CPU time of tvdetect (both builds) and of wc -l on what /etc holds now;
# sets t_x86_64, t_i386, and wc_x86_64 and wc_i386, the wc -l each is
# measured against. The machine's load drifts, so five rounds each take the
# three in turn on one CPU, and each build's figures are those of the round
# of its middle ratio.
measure_b() {
	: >"$work/b.rounds"
	for _ in 1 2 3 4 5; do
		taskset -c "$pin" "$alternate" -w 2 "${BENCH_RUNS_B:-10}" \
			"$bin" "$bin32" wc,-l,"${tvdetect_hwconf}" >"$work/b.times"
		{ read -r _ c1; read -r _ c2; read -r _ c3; } <"$work/b.times"
		echo "$(ratio "$c1" "$c3") $(ratio "$c2" "$c3") $c1 $c2 $c3" >>"$work/b.rounds"
	done
	read -r _ _ t_x86_64 _ wc_x86_64 < <(sort -n -k1,1 "$work/b.rounds" | sed -n 3p)
	read -r _ _ _ t_i386 wc_i386 < <(sort -n -k2,2 "$work/b.rounds" | sed -n 3p)
}
# The figures of (b) as the two builds' ratios to wc -l.
b_ratios() {
	echo "x86_64 $(ratio "$t_x86_64" "$wc_x86_64"), i386 $(ratio "$t_i386" "$wc_i386")"
}
# The times of (b), each build's with its wc -l.
b_times() {
	echo "x86_64 $(ms "$t_x86_64") (wc -l $(ms "$wc_x86_64")), i386 $(ms "$t_i386") (wc -l $(ms "$wc_i386"))"
}
clear_etc
devices=$("$make_system" large /etc 50)
size=$(stat -c %s "${tvdetect_hwconf}")
echo "   hwconf $size bytes, $devices devices"
measure_b
echo "   no card tables: $(b_times)"
echo "   (b) no tables: $(b_ratios)   (without tables: no target)"
clear_etc
if [ -n "$defaults" ]; then
	"$make_system" large /etc 50 >/dev/null
	cp "$defaults/${tvdetect_family0_table}" "$defaults/${tvdetect_family1_table}" "$defaults/${tvdetect_family2_table}" "${tvdetect_table_dir}/"
	real="the default tables ($(for t in "${tvdetect_family0_table}" "${tvdetect_family1_table}" "${tvdetect_family2_table}"; do
		echo $((($(stat -c %s "${tvdetect_table_dir}/$t") - tvdetect_header_size) / tvdetect_record_size)); done | paste -sd/) cards)"
else
	"$make_system" large /etc 50 "$cards" >/dev/null
	real="tables of $cards cards"
fi
measure_b
real_x86_64=$t_x86_64
real_i386=$t_i386
echo "   $real: $(b_times)"
echo "   (b) $real: $(b_ratios)   target <= 3"
echo "== (c) peak resident memory on that file, $real"
for arch in $archs; do
	/usr/bin/time -o "$work/c.time" -f %M "$(prog "$arch")" >/dev/null 2>&1 || true
	kb=$(tail -n 1 "$work/c.time")
	echo "   (c) $arch: $kb KiB, ratio to the file: $(ratio "$((kb * 1024))" "$size")   target < 2"
done
"$make_system" repeat /etc 10
measure_b
echo "   ten times the cards: $(b_times)"
echo "   (b) ten times the cards against $real: x86_64 $(ratio "$t_x86_64" "$real_x86_64"), i386 $(ratio "$t_i386" "$real_i386")   target <= 1.5"

[ "${BENCH_GROWTH:-1}" = 0 ] && exit 0
echo "== growth: CPU time (x86_64 / i386) against devices and cards per table, no TV card"
printf '   %8s %22s %22s %22s\n' devices "100 cards" "1000 cards" "10000 cards"
for n in 1000 10000 100000 250000; do
	line=$(printf '   %8s' "$n")
	for c in 100 1000 10000; do
		clear_etc
		"$make_system" grow /etc "$n" "$c"
		# The nested walk of an earlier version takes seconds here.
		taskset -c "$pin" "$alternate" -w 1 5 "$bin" "$bin32" >"$work/g.times"
		{ read -r _ c1; read -r _ c2; } <"$work/g.times"
		line+=$(printf ' %22s' "$(ms "$c1") / $(ms "$c2")")
	done
	echo "$line"
done
