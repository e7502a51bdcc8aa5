#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# facts_once.sh TOP: fails when a fact of TOP/facts.list is typed in
# anywhere else in TOP's tree (git's files), and names each place.
#
# The facts looked for are the texts that cannot be told from other words
# by chance: the paths (the table directory, each table's name, the
# hardware list, the start script's directory and name, the listings' and
# the helpers' directories, the detection's mark in /run), the families'
# commands, the lock's name, the marks and the unit names. The numbers (the
# card table's sizes, the mark's offset, the exit statuses) are no text to
# look for among all others: C++ takes them from facts.h (the static_asserts
# of tvdetect/checktv.h and tvcards/model/update.cpp, the exit statuses of
# tvcards/shared/exitcodes.h), the scripts from facts.sh or their .in.
#
# What may name them, and why:
#   - facts.list itself;
#   - documentation prose: the README files, doc/, the man pages and
#     debian/changelog (which records what each release did), with the
#     .rpm's spec's %changelog, its releases word for word
#     (tests/dist/changelog_check.sh), and the
#     comments of every other file (a line that begins with #, // or .\",
#     or what follows // or # after a blank), which explain to a reader;
#   - test data that shows what the programs print, byte for byte: the
#     golden outputs (tests/e2e/runs, tests/tvcards/status, .../adopt,
#     .../import, .../explain, debian/tests/golden; debian/tests/earlier-tv.sh, the
#     start script that a run without a match must leave byte for byte as
#     it was) and the alert rules' expected alerts
#     (tests/dist/tvdetect.rules.test.yml). Each is compared with a run of
#     the programs built from facts.list, so a fact changed there fails
#     those tests until the data is made again: they cannot drift from the
#     list unseen. The fuzzing corpora (fuzz/corpus) are bytes fed to the
#     programs, where a table's name or the update mark is data to parse;
#   - the name of one of the tree's own files (tvdetect.service.in, the
#     file the unit tvdetect.service is configured from; earlier-tv.sh),
#     which git gives, not the text.
set -eu
top=${1:?usage: facts_once.sh TOP}
facts_top=$top
# shellcheck source=tests/support/facts.sh
. "$top/tests/support/facts.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One fixed string a line.
for fact in "$tvdetect_table_dir" "$tvdetect_family0_table" "$tvdetect_family1_table" \
	"$tvdetect_family2_table" "$tvdetect_family0_command" "$tvdetect_family1_command" \
	"$tvdetect_family2_command" "$tvdetect_hwconf" "$tvdetect_start_script_dir" \
	"$tvdetect_start_script_name" "$tvdetect_detected" "$tvdetect_listing_dir" \
	"$tvdetect_helper_dir" "$tvdetect_unit" "$tvdetect_hwconf_unit" \
	"$tvdetect_metrics_unit" "$tvdetect_metrics_timer" "$tvcards_update_mark" \
	"$tvcards_update_lock_name" "$tvcards_hwconf_mark"; do
	printf '%s\n' "$fact"
done >"$work/facts"

cd "$top"
# The tree's files: those git tracks, and the new ones it does not ignore,
# less any build tree among them that .gitignore does not name (cmake -B b),
# which a CMakeCache.txt marks: a build writes the facts into its own files.
git ls-files -z --cached | tr '\0' '\n' >"$work/tracked"
git ls-files -z --others --exclude-standard | tr '\0' '\n' >"$work/new"
sed -n 's|CMakeCache\.txt$||p' "$work/new" | awk -v new="$work/new" '
	{ build[++n] = $0 }
	END { while ((getline f < new) > 0) {
		keep = 1
		for (i = 1; i <= n; i++) if (substr(f, 1, length(build[i])) == build[i]) keep = 0
		if (keep) print f } }' | cat "$work/tracked" - | sort -u >"$work/files"
# The tree's own files whose names spell a fact, by path, and by name
# where the name is more than a fact (NAME.in, earlier-tv.sh), longest
# first: such a name is git's, not the text.
grep -F -f "$work/facts" "$work/files" |
	awk '{ print; n = $0; sub(/.*\//, "", n); if (n ~ /\.in$|[-.]tv\.sh$/) print n }' |
	awk '{ print length($0), $0 }' | sort -rn -u | cut -d' ' -f2- >"$work/names"
tr '\n' '\0' <"$work/files" | xargs -0 grep -n -I -F -f "$work/facts" -- 2>/dev/null >"$work/found" || true
# PATH:LINE:TEXT, less what may name a fact.
spec_changelog=$(grep -n -x '%changelog' dist/tvdetect.spec | cut -d: -f1)
while IFS= read -r hit; do
	path=${hit%%:*}
	text=${hit#*:*:}
	line=${hit#*:}
	line=${line%%:*}
	[ "$path" != dist/tvdetect.spec ] || [ "$line" -le "${spec_changelog:-999999999}" ] || continue
	case $path in
	facts.list | README.md | */README.md | doc/* | man/* | debian/changelog | \
		tests/e2e/runs/* | tests/tvcards/status/* | tests/tvcards/adopt/* | \
		tests/tvcards/import/* | tests/tvcards/explain/* | debian/tests/golden/* | debian/tests/earlier-tv.sh | \
		tests/dist/tvdetect.rules.test.yml | fuzz/corpus/*) continue ;;
	esac
	# A comment, of the shell, CMake, units, C++ or troff.
	case $(printf '%s' "$text" | sed 's/^[[:space:]]*//') in
	'#'* | '//'* | '.\"'*) continue ;;
	esac
	# The text less a comment at its end (C++'s //, the shell's #, each
	# after a blank) and less the source files' names (NAME.in) still
	# spells one?
	case $path in
	*.cpp | *.h) strip='s|[[:space:]]//.*||' ;;
	*) strip='s|[[:space:]]#[[:space:]].*||' ;;
	esac
	printf '%s\n' "$text" | sed -e "$strip" | awk -v names="$work/names" '
		BEGIN { while ((getline n < names) > 0) name[n] = 1 }
		{ for (n in name) while ((i = index($0, n)) > 0)
			$0 = substr($0, 1, i - 1) substr($0, i + length(n))
		  print }' | grep -q -F -f "$work/facts" || continue
	printf '%s\n' "$hit"
done <"$work/found" >"$work/left"

status=0
if [ -s "$work/left" ]; then
	echo "facts of facts.list typed in elsewhere (take them from the list):"
	cat "$work/left"
	status=1
fi

# The documentation names the facts as the list has them: its tables of
# the families (README.md, tvdetect(8)) are the list's, every path it
# names under /etc, /usr/lib/tvdetect or /run/tvdetect is a fact (or a
# file in a fact's directory named by the list, or one of the system's own
# paths below), every unit it names is one of the list's, and the sizes it
# gives the card table are the list's. (debian/changelog is left as it is:
# it says what each release did.)
docs=$(grep -E '^(README\.md|.*/README\.md|doc/.*|man/.*)$' "$work/files")
# A page's text as it reads: troff's \- and \% taken out.
text_of() { sed -e 's/\\-/-/g' -e 's/\\%//g' "$1"; }
for i in 0 1 2; do
	eval "path=\$tvdetect_family${i}_path command=\$tvdetect_family${i}_command"
	# shellcheck disable=SC2016,SC2154 # markdown's backquotes; set by the eval
	printf '   | %s | `%s` | `%s` |\n' "$i" "$path" "$command" >>"$work/readme.families"
	# shellcheck disable=SC2154 # set by the eval
	printf '%s\t%s\t%s\n' "$i" "$path" "$command" >>"$work/man.families"
done
grep '^   | [0-9] | `' README.md | diff "$work/readme.families" - >"$work/diff" ||
	{ echo "README.md's table of the families is not facts.list's:"; cat "$work/diff"; status=1; }
text_of man/tvdetect.8 | sed -n '/^l l l\.$/,/^\.TE$/p' | sed '1d;$d' |
	diff "$work/man.families" - >"$work/diff" ||
	{ echo "tvdetect(8)'s table of the families is not facts.list's:"; cat "$work/diff"; status=1; }

# The paths: the facts, what the list names in the facts' directories, and
# the system's own places that the pages name (the init script, the
# kernel's hooks, cron's and modprobe's directories, the user namespaces'
# id ranges), which are not facts of this tree's.
{
	for dir in "$tvdetect_table_dir" "$tvdetect_listing_dir" "$tvdetect_start_script_dir" \
		"$tvdetect_hwconf_dir"; do
		echo "$dir"
		for name in "$tvdetect_family0_table" "$tvdetect_family1_table" "$tvdetect_family2_table" \
			NAME FAMILY; do
			for suffix in '' .list .dpkg-bak .rpmsave; do echo "$dir/$name$suffix"; done
		done
	done
	printf '%s\n' "$tvdetect_hwconf" "$tvdetect_start_script" "$tvdetect_start_script_temp" \
		"$tvcards_update_lock" "$tvdetect_detected" "$tvdetect_helper_dir" \
		"$tvdetect_helper_dir/boot-detect" "$tvdetect_helper_dir/tvcards-write" \
		"$tvdetect_helper_dir/status-metrics"
	printf '%s\n' /etc /etc/init.d "$tvdetect_start_script_dir/init.d" /etc/kernel /etc/init.d/tvdetect \
		/etc/kernel/postinst.d /etc/kernel/postinst.d/tvdetect \
		/etc/kernel/postinst.d/'*' /etc/kernel/postrm.d/tvdetect /etc/kernel/postrm.d/'*' \
		/etc/cron.d/tvdetect /etc/modprobe.d /etc/modprobe.d/tvcards.conf \
		/etc/modprobe.d/'*.conf' /etc/subuid /etc/subgid /etc/...
} | sort -u >"$work/paths.known"
# shellcheck disable=SC2086 # one word a file
for doc in $docs; do
	text_of "$doc" | grep -o -E "(/etc|$tvdetect_helper_dir|${tvdetect_detected%.*})[A-Za-z0-9_.*+/-]*" |
		sed -E 's/[.,/]+$//; s/\.dpkg$/.dpkg-bak/' | sort -u | comm -23 - "$work/paths.known" |
		sed "s|^|$doc: names |"
	text_of "$doc" | grep -o -E 'tvdetect[a-z-]*\.(service|timer)' | sort -u |
		grep -v -x -F -e "$tvdetect_unit" -e "$tvdetect_hwconf_unit" -e "$tvdetect_metrics_unit" \
			-e "$tvdetect_metrics_timer" | sed "s|^|$doc: names the unit |"
	text_of "$doc" | grep -o -E '[0-9]+-byte (header|records)' | sort -u |
		grep -v -x -F -e "$tvdetect_header_size-byte header" -e "$tvdetect_record_size-byte records" |
		sed "s|^|$doc: gives a card table a |"
done >"$work/docs"
if [ -s "$work/docs" ]; then
	echo "the documentation names what facts.list does not:"
	cat "$work/docs"
	status=1
fi
[ "$status" != 0 ] || echo "each fact is written once, in facts.list, and the documentation names them as it does"
exit "$status"
