#!/usr/bin/env bash
# bench/run.sh: measures tvdetect as a process and prints three ratios:
#  (a) a whole run on a realistic system (40 devices, three tables of a few
#      hundred cards, family 2 matches) against a floor process that only
#      reads the same four files and writes the same start script
#      (target: at most 1.10);
#  (b) CPU time (user + system) on a 50 MiB hardware list of about 220,000
#      devices, no TV card, against wc -l on the same file (target: at most
#      3);
#  (c) peak resident memory on that file against its size, for the x86_64
#      and the i386 build (target: under 2).
# Then the Google Benchmark figures for the reader and the matcher, when
# that library is installed. tvdetect has fixed paths under /etc, so every
# run happens in a private mount namespace with a tmpfs over /etc.
#
# Environment: TVDETECT_OUT (build directory, default out/), BENCH_RUNS_A
# (runs per round for (a), default 200), BENCH_RUNS_B (default 40).
set -euo pipefail

if [ "${1:-}" != --inside ]; then
	. "$(dirname "$0")/../scripts/lib.sh"
	need_pkgs "${base_pkgs[@]}" g++-multilib hyperfine time
	out=${TVDETECT_OUT:-$top/out}
	mkdir -p "$out"
	say "building (out/bench, out/bench-i386)"
	cmake -S "$top" -B "$out/bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DBUILD_TESTING=OFF >"$out/bench.configure.log" 2>&1 ||
		{ cat "$out/bench.configure.log"; die "configure failed"; }
	cmake --build "$out/bench" -j "$jobs" >"$out/bench.build.log" 2>&1 ||
		{ cat "$out/bench.build.log"; die "build failed"; }
	cmake -S "$top" -B "$out/bench-i386" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_C_FLAGS=-m32 \
		-DCMAKE_EXE_LINKER_FLAGS=-m32 -DTVCARDS_LIBPCI=OFF \
		>"$out/bench-i386.configure.log" 2>&1 ||
		{ cat "$out/bench-i386.configure.log"; die "configure failed (i386)"; }
	cmake --build "$out/bench-i386" -j "$jobs" --target tvdetect \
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
	if [ -x "$out/bench/bench/reader_bench" ]; then
		say "Google Benchmark: reader and matcher"
		"$out/bench/bench/reader_bench" --benchmark_min_time=0.2
	fi
	exit 0
fi

# Inside the namespace.
out=$2
work=$3
bin=$out/bench/tvdetect
bin32=$out/bench-i386/tvdetect
make_system=$out/bench/bench/bench_make_system
floor=$out/bench/bench/bench_floor
mount -t tmpfs tvdetect-bench /etc
awk() { "$BENCH_AWK" "$@"; }

# mean user system of hyperfine's CSV line N (1-based, after the header).
field() { awk -F, -v n="$2" -v c="$3" 'NR == n + 1 { print $c }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v a="$1" 'BEGIN { printf "%.2f ms", a * 1000 }'; }

echo "== (a) realistic system: tvdetect against the floor"
"$make_system" realistic /etc
"$bin" >"$work/a.out" 2>"$work/a.err" || true
printf '\nmodprobe saa7134\n' | cmp -s - /etc/rc.d/tv.sh ||
	{ echo "the realistic system did not match family 2" >&2; exit 1; }
echo "   hwconf $(stat -c %s /etc/sysconfig/hwconf) bytes," \
	"$(grep -c '^g_hw_info_num=' "$work/a.err") devices;" \
	"tables $(stat -c %s /etc/recovery/bttdata)," \
	"$(stat -c %s /etc/recovery/cx88data)," \
	"$(stat -c %s /etc/recovery/saa7134data) bytes"
# Runs of a millisecond drift with the machine's load: on one CPU, five
# rounds that each time both, and the middle ratio of medians is the figure.
cpu=$(($(nproc) - 1))
: >"$work/a.ratios"
for round in 1 2 3 4 5; do
	taskset -c "$cpu" hyperfine -N -i -w 20 -r "${BENCH_RUNS_A:-200}" \
		--export-csv "$work/a$round.csv" "$floor" "$bin" >"$work/a.log" 2>&1
	fm=$(field "$work/a$round.csv" 1 4)
	tm=$(field "$work/a$round.csv" 2 4)
	fcpu=$(awk -v u="$(field "$work/a$round.csv" 1 5)" -v s="$(field "$work/a$round.csv" 1 6)" 'BEGIN { print u + s }')
	tcpu=$(awk -v u="$(field "$work/a$round.csv" 2 5)" -v s="$(field "$work/a$round.csv" 2 6)" 'BEGIN { print u + s }')
	echo "$(ratio "$tm" "$fm") $(ratio "$tcpu" "$fcpu") $fm $tm" >>"$work/a.ratios"
done
sort -n "$work/a.ratios" >"$work/a.sorted"
read -r ra rc fm tm < <(sed -n 3p "$work/a.sorted")
echo "   rounds (wall, CPU): $(cut -d' ' -f1,2 "$work/a.ratios" | tr '\n' ';' | sed 's/;$//; s/;/; /g')"
echo "   floor $(ms "$fm"), tvdetect $(ms "$tm") (median wall time, middle round)"
echo "   (a) wall time ratio: $ra   CPU time ratio: $rc   target <= 1.10"

echo "== (b) 50 MiB hardware list, no TV card: CPU time against wc -l"
rm -rf /etc/* /etc/.[!.]* 2>/dev/null || true
devices=$("$make_system" large /etc 50)
size=$(stat -c %s /etc/sysconfig/hwconf)
echo "   hwconf $size bytes, $devices devices, no card tables"
hyperfine -N -i -w 3 -r "${BENCH_RUNS_B:-40}" --export-csv "$work/b.csv" \
	"$bin" "wc -l /etc/sysconfig/hwconf" >"$work/b.log" 2>&1
tu=$(field "$work/b.csv" 1 5)
ts=$(field "$work/b.csv" 1 6)
wu=$(field "$work/b.csv" 2 5)
ws=$(field "$work/b.csv" 2 6)
tb=$(awk -v u="$tu" -v s="$ts" 'BEGIN { print u + s }')
wb=$(awk -v u="$wu" -v s="$ws" 'BEGIN { print u + s }')
echo "   tvdetect user $(ms "$tu") + system $(ms "$ts"); wc -l user $(ms "$wu") + system $(ms "$ws")"
echo "   (b) CPU time ratio: $(ratio "$tb" "$wb")   target <= 3"

echo "== (c) peak resident memory on that file"
for b in "$bin:x86_64" "$bin32:i386"; do
	/usr/bin/time -o "$work/c.time" -f %M "${b%:*}" >/dev/null 2>&1 || true
	kb=$(tail -n 1 "$work/c.time")
	echo "   (c) ${b##*:}: $kb KiB, ratio to the file: $(ratio "$((kb * 1024))" "$size")   target < 2"
done
