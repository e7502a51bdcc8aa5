# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# Static analysis: each fact of facts.list written once
# (tests/support/facts_once.sh), shellcheck on every shell script, clang-format on every
# C and C++ source, clang-tidy with the checked-in .clang-tidy and cppcheck
# over every file the build compiles. Any finding fails, except those listed in
# scripts/static-known.txt: findings in code whose owners have yet to fix
# them, one "path check" per line. A listed finding that no longer shows up
# must be taken off the list, so that it cannot come back unnoticed.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../lib.sh"

need_cmds clang-14 clang++-14 clang-format cppcheck shellcheck
# clang-tidy 14 and the run-clang-tidy that comes with it.
clang_tidy=clang-tidy-14
run_clang_tidy=run-clang-tidy-14
command -v "$run_clang_tidy" >/dev/null || run_clang_tidy=run-clang-tidy
need_cmds "$clang_tidy" "$run_clang_tidy"
out=${TVDETECT_OUT:-$top/out}
mkdir -p "$out"
dir=$out/static
known=$top/scripts/static-known.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$top"
sources() {
	find tvdetect lib tests fuzz bench tvcards \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) \
		-type f 2>/dev/null | sort
}

# The licence line near the top of every source file: C and C++, shell
# (by name or by its #! line), CMake, the units, rpm's build recipe, macros and
# scriptlets, the man pages and debian/rules. Test data (fuzzing corpora and regressions, the
# fixtures, the examples, the shipped alias list) is not source.
say "licence lines"
tag='SPDX-License-Identifier: GPL-2.0-or-later'
bad=0
while IFS= read -r -d '' f; do
	[ -f "$f" ] || continue
	case $f in
	*/corpus/* | */regressions/* | tests/tvcards/import/* | tests/tvcards/status/* | \
		tests/e2e/runs/* | debian/tests/golden/* | debian/tests/earlier-tv.sh | examples/* | data/*) continue ;;
	*.cpp | *.h | *.c | CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | \
		*.service | *.service.in | dist/rpm-* | dist/*.spec | dist/*.rpmmacros | *.bash-completion | \
		*.bash-completion.in | man/*.[0-9] | debian/rules) ;;
	*) head -n 1 "$f" | grep -q '^#!.*sh' || continue ;;
	esac
	head -n 3 "$f" | grep -qF "$tag" || { echo "no licence line: $f (add: $tag)"; bad=1; }
done < <(git ls-files -z --cached --others --exclude-standard)
[ "$bad" = 0 ] || die "source files without their licence line"

# shell_files: "SHELL PATH" for every shell script of the tree, known by
# its #! line or by its name (.sh, the bash completion, rpm's scriptlets,
# which /bin/sh runs). SHELL is sh or bash, or "named" where a shellcheck
# directive in the file names it; the start scripts the tests expect
# tvdetect to write are run by sh.
shell_files() {
	local f first
	while IFS= read -r -d '' f; do
		[ -f "$f" ] || continue
		case $f in */corpus/* | */regressions/*) continue ;; esac
		first=$(head -n 1 "$f" | tr -d '\0')
		case $first in
		'#!'*bash*) echo "bash $f" ;;
		'#!'*/sh | '#!'*/sh' '*) echo "sh $f" ;;
		'#!'*) ;;
		*)
			case $f in
			*.bash-completion | *.bash-completion.in) echo "bash $f" ;;
			dist/rpm-*) echo "sh $f" ;;
			*.sh)
				if head -n 5 "$f" | grep -q '^# shellcheck shell='; then
					echo "named $f"
				else
					echo "sh $f"
				fi
				;;
			esac
			;;
		esac
	done < <(git ls-files -z --cached --others --exclude-standard)
}

say "facts written once"
sh "$top/tests/support/facts_once.sh" "$top" || die "facts of facts.list typed in elsewhere"

say "shellcheck"
# Sourced files are followed (-x), from the top of the tree, where the
# source= directives start.
shell_files >"$work/shell"
status=0
for shell in sh bash named; do
	args=(-x)
	[ "$shell" = named ] || args+=(-s "$shell")
	sed -n "s/^$shell //p" "$work/shell" | tr '\n' '\0' |
		xargs -0 -r -n 16 -P "$jobs" shellcheck "${args[@]}" >>"$work/shellcheck" 2>&1 || status=1
done
if [ "$status" != 0 ] || [ -s "$work/shellcheck" ]; then
	cat "$work/shellcheck"
	die "shellcheck finds problems in the shell scripts"
fi
say "shellcheck: $(wc -l <"$work/shell") shell scripts clean"

say "clang-format"
bad=0
for f in $(sources); do
	clang-format --dry-run -Werror "$f" >/dev/null 2>&1 ||
		{ echo "not formatted: $f (clang-format -i $f)"; bad=1; }
done
[ "$bad" = 0 ] || die "sources do not follow .clang-format"

# Configuring is enough: clang-tidy and cppcheck read the compile commands.
# Always afresh, so that the commands name every file the tree has now, and
# file by file, so that each file is checked as itself.
rm -rf "$dir"
cmake -S "$top" -B "$dir" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
	-DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_UNITY_BUILD=OFF -DTVDETECT_FUZZ=ON >"$dir.configure.log" 2>&1 ||
	{ cat "$dir.configure.log"; die "configure failed in $dir"; }

say "clang-tidy"
# Every unit of the project's own in the compile commands, one clang-tidy
# per CPU; run-clang-tidy prints each unit's findings in one piece, always
# in colour, which is taken out before the lines are read. Its status is
# no verdict: the findings below are.
"$run_clang_tidy" -clang-tidy-binary "$clang_tidy" -p "$dir" -quiet \
	-j "$jobs" "^$top/" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' >"$work/tidy" || true
ran=$(grep -c "^$clang_tidy " "$work/tidy" || true)
[ "$ran" -gt 0 ] || die "run-clang-tidy ran no clang-tidy"
# path check, for every warning or error in the project's files.
sed -E -n "s#^$top/([^:]*):[0-9]+:[0-9]+: (warning|error): .*\[([^]]*)\]\$#\1 \3#p" \
	"$work/tidy" | sort -u >"$work/findings"

say "clang-tidy: $ran units"

say "cppcheck"
# readdirCalled: readdir_r is deprecated, and nothing here has threads.
cppcheck --project="$dir/compile_commands.json" -i/usr/src --library=posix --library=googletest \
	--enable=warning,performance,portability --inline-suppr --quiet \
	--suppress=missingIncludeSystem --suppress=readdirCalled -j "$jobs" \
	--template="{file} cppcheck-{id} {line}: {message}" 2>"$work/cppcheck" || true
grep "^$top/" "$work/cppcheck" | sed "s|^$top/||" >"$work/cppcheck.own" || true
cut -d' ' -f1,2 "$work/cppcheck.own" >>"$work/findings"
sort -u -o "$work/findings" "$work/findings"

grep -v '^#' "$known" 2>/dev/null | sed '/^$/d' | sort -u >"$work/known" || true
new=$(comm -23 "$work/findings" "$work/known")
gone=$(comm -13 "$work/findings" "$work/known")
if [ -n "$new" ]; then
	echo "new findings:"
	printf '%s\n' "$new" | while read -r path check; do
		grep -h -F "$top/$path:" "$work/tidy" | grep -F "[$check]" | sort -u || true
		grep -h "^$path ${check} " "$work/cppcheck.own" || true
	done
	die "static analysis found problems"
fi
if [ -n "$gone" ]; then
	printf 'no longer found, remove from %s:\n%s\n' "${known#"$top"/}" "$gone"
	die "scripts/static-known.txt lists findings that are fixed"
fi
n=$(wc -l <"$work/known")
say "static analysis clean ($n known findings in scripts/static-known.txt)"
