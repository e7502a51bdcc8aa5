#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# include_rules.sh TOP: fails when a source of the programs includes a header
# its folder may not use, naming the file, the line and the rule. The layers,
# from the bottom:
#   tvdetect/          the detection module (the readers and the matcher,
#                      which report through report.h and never print) and
#                      the program above it (main.cpp, progress.cpp,
#                      start_script.cpp): tvdetect/'s own headers only, and
#                      the program's (progress.h) in the program alone
#   lib/               the module as other programs use it: tvdetect/'s
#                      module headers and its own
#   tvcards/shared/    the tool's small utilities: shared/ and the record
#                      types (checktv.h), nothing of the model or commands
#   tvcards/model/     what the tool knows: model/, shared/ and the detection
#                      module (lib/, tvdetect/); its folder status/ (a file
#                      per link of status' chain) stands with it
#   tvcards/commands/  the command line: commands/, model/, shared/ and the
#                      record types; the detection only through the model
# Of the libraries, libpci and libsystemd are the model's alone, and the
# JSON library is the model's and shared/'s (json_text.h); the program and
# the detection module include none.
# Below them all, facts.h (the build makes it of facts.list) may be
# included anywhere.
# A header of the tool is named with its folder ("model/table.h"), so that
# the folder an include reaches is seen in its text. No source anywhere
# includes a .cpp: each is compiled once, as itself.
set -eu
top=$1
status=0

# libraries FOLDER: the extended regular expression of the libraries'
# headers (<pci/...>, <systemd/...>, <nlohmann/...>) that FOLDER may include.
libraries() {
	case $1 in
	tvcards/model | tvcards/model/status) echo 'pci|systemd|nlohmann' ;;
	tvcards/shared) echo 'nlohmann' ;;
	*) echo 'none' ;;
	esac
}

# allowed FOLDER: the extended regular expression of the quoted includes
# that a source in FOLDER may have.
allowed() {
	case $1 in
	tvdetect) echo '(checktv|families|match_rule|report|facts)\.h' ;;
	tvdetect/program) echo '(checktv|families|match_rule|report|progress|facts)\.h' ;;
	lib) echo '(checktv|families|match_rule|report|detect_module|facts)\.h' ;;
	tvcards/shared) echo 'shared/[a-z_]+\.h|(checktv|facts)\.h' ;;
	tvcards/model | tvcards/model/status) echo '(model|model/status|shared)/[a-z_]+\.h|(checktv|families|match_rule|report|detect_module|facts)\.h' ;;
	tvcards/commands) echo '(commands|model|shared)/[a-z_]+\.h|(checktv|facts)\.h' ;;
	esac
}

# say_each PREFIX WHY: each line of the input, PREFIX before it (the tree's
# path left out), as a finding WHY.
say_each() {
	while IFS= read -r l; do
		l=$1$l
		echo "${l#"$top"/}: $2"
	done
}

# check RULE FILE...: the includes of the FILEs that RULE's folder may not
# have. One grep for all of them: the check runs once for each include
# that include_rules_check.sh plants.
check() {
	ok=$(allowed "$1")
	libs=$(libraries "$1")
	shift
	[ $# -gt 0 ] || return 0
	bad=$({
		grep -snHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$@" |
			grep -vE ":[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*\"($ok)\"" || true
		grep -snHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(pci|systemd|nlohmann)/' "$@" |
			grep -vE ":[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*<($libs)/" || true
	})
	[ -z "$bad" ] && return 0
	printf '%s\n' "$bad" | say_each "" "$folder may not include this"
	status=1
}

for folder in tvdetect lib tvcards/shared tvcards/model tvcards/model/status tvcards/commands; do
	[ -d "$top/$folder" ] || {
		echo "$top/$folder: no such folder"
		status=1
		continue
	}
	if [ "$folder" = tvdetect ]; then
		d=$top/tvdetect
		check tvdetect/program "$d/main.cpp" "$d"/progress.* "$d/start_script.cpp"
		module=$(find "$d" -maxdepth 1 \( -name '*.cpp' -o -name '*.h' \) \
			! -name main.cpp ! -name 'progress.*' ! -name start_script.cpp | sort)
		# shellcheck disable=SC2086 # the tree's own file names, no spaces
		check tvdetect $module
		continue
	fi
	check "$folder" "$top/$folder"/*.cpp "$top/$folder"/*.h
done
# An included .cpp, in the programs or in what tests and measures them.
for d in tvdetect lib tvcards tests fuzz bench; do
	[ -d "$top/$d" ] || continue
	bad=$(grep -rnE --include='*.cpp' --include='*.h' --include='*.c' \
		'^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]*\.(cpp|c|cc)[>"]' \
		"$top/$d" || true)
	[ -z "$bad" ] && continue
	printf '%s\n' "$bad" | say_each "" "a .cpp included"
	status=1
done
# A source of the tool outside the folders above would escape the rules.
stray=$(find "$top/tvcards" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
while IFS= read -r f; do
	[ -n "$f" ] || continue
	case ${f#"$top"/} in
	tvcards/commands/*/* | tvcards/shared/*/* | tvcards/model/status/*/*) ;;
	tvcards/commands/* | tvcards/shared/* | tvcards/model/status/*) continue ;;
	tvcards/model/*/*) ;;
	tvcards/model/*) continue ;;
	esac
	echo "${f#"$top"/}: a source of tvcards outside commands/, model/, model/status/ and shared/"
	status=1
done <<EOF
$stray
EOF
exit "$status"
