#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# include_rules.sh TOP: fails when a source of the programs includes a header
# its folder may not use, naming the file, the line and the rule. The layers,
# from the bottom:
#   tvdetect/          the program: its own headers only
#   lib/               the detection module: tvdetect/'s and its own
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
# the folder an include reaches is seen in its text.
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
	tvdetect) echo '(checktv|families|match_rule|facts)\.h' ;;
	lib) echo '(checktv|families|match_rule|detect_module|facts)\.h|main\.cpp' ;;
	tvcards/shared) echo 'shared/[a-z_]+\.h|(checktv|facts)\.h' ;;
	tvcards/model | tvcards/model/status) echo '(model|model/status|shared)/[a-z_]+\.h|(checktv|families|match_rule|detect_module|facts)\.h' ;;
	tvcards/commands) echo '(commands|model|shared)/[a-z_]+\.h|(checktv|facts)\.h' ;;
	esac
}

for folder in tvdetect lib tvcards/shared tvcards/model tvcards/model/status tvcards/commands; do
	[ -d "$top/$folder" ] || {
		echo "$top/$folder: no such folder"
		status=1
		continue
	}
	ok=$(allowed "$folder")
	# One grep for the whole folder: the check runs once for each include
	# that include_rules_check.sh plants.
	set -- "$top/$folder"/*.cpp "$top/$folder"/*.h
	bad=$({
		grep -snHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$@" |
			grep -vE ":[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*\"($ok)\"" || true
		grep -snHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(pci|systemd|nlohmann)/' "$@" |
			grep -vE ":[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*<($(libraries "$folder"))/" || true
	})
	[ -z "$bad" ] && continue
	printf '%s\n' "$bad" | awk -v top="$top/" -v folder="$folder" '{
		if (index($0, top) == 1)
			$0 = substr($0, length(top) + 1)
		print $0 ": " folder " may not include this"
	}'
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
