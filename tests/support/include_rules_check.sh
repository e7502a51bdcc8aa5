#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# include_rules_check.sh TOP: the tree at TOP keeps include_rules.sh's rules,
# and the rules catch each kind of wrong include: planted one at a time in a
# copy of the sources, each must fail the check, which must name its file.
set -eu
top=$1
rules=$(dirname "$0")/include_rules.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

sh "$rules" "$top" || {
	echo "the tree breaks the include rules (above)"
	exit 1
}

# FILE|LINE: LINE added to FILE, a copy of the tree's or a new one.
cases='tvcards/shared/text.cpp|#include "model/table.h"
tvcards/shared/lock.cpp|  #  include "commands/cli.h"
tvcards/model/status.cpp|#include "commands/cli.h"
tvcards/model/status/bus.cpp|#include "commands/cli.h"
tvcards/model/status/nodes.cpp|#include "status/link.h"
tvcards/commands/cmd_explain.cpp|#include "detect_module.h"
tvcards/shared/ids.cpp|#include "text.h"
tvcards/model/table.cpp|#include "table.h"
tvdetect/main.cpp|#include "shared/text.h"
tvdetect/match.cpp|#include "progress.h"
lib/detect_module.cpp|#include "model/table.h"
lib/detect_module.cpp|#include "progress.h"
lib/detect_module.cpp|#include "main.cpp"
tvcards/shared/text.cpp|#include <pci/pci.h>
tvcards/commands/cmd_status.cpp|#include <systemd/sd-bus.h>
tvdetect/checktv.cpp|#include <nlohmann/json.hpp>
tvcards/extra.cpp|#include "shared/text.h"
tvcards/model/status/more/extra.cpp|#include "shared/text.h"
tvcards/model/other/extra.h|#include "shared/text.h"'

mkdir "$work/top"
cp -R "$top/tvdetect" "$top/lib" "$top/tvcards" "$work/top/"
sh "$rules" "$work/top" >/dev/null || {
	echo "the copy of the tree breaks the include rules"
	exit 1
}

printf '%s\n' "$cases" | while IFS='|' read -r file line; do
	rm -rf "$work/top"
	mkdir "$work/top"
	cp -R "$top/tvdetect" "$top/lib" "$top/tvcards" "$work/top/"
	mkdir -p "$(dirname "$work/top/$file")"
	printf '%s\n' "$line" >>"$work/top/$file"
	if out=$(sh "$rules" "$work/top" 2>&1); then
		echo "not caught: $line in $file"
		exit 1
	fi
	case $out in
	*"$file"*) ;;
	*)
		echo "caught, but not named: $line in $file:"
		printf '%s\n' "$out"
		exit 1
		;;
	esac
done || fail=1
exit "$fail"
