#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what the tests need (scripts/install-deps.sh), then builds
# everything and runs every check: each script in scripts/test.d in turn;
# the first that fails stops the run. One stage alone, once the packages
# are there: bash scripts/test.d/NN-name.sh
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"

# Stages that run side by side, each group as one step: those that only
# use stage 40's packages, each in systems of its own (kernel packages,
# piuparts' and autopkgtest's testbeds), whose waits on the archive and on
# their testbeds leave the CPUs idle a third of the time; and the boots,
# beside the sample's build in a clone of its own. Each one's output is
# shown when all of its group have ended, in order.
groups=("46-kernel-messages.sh 47-lifecycle.sh 48-autopkgtest.sh"
	"70-boot.sh 90-run-sample.sh")

# group_of NAME: the group NAME is in, if any.
group_of() {
	local g
	for g in "${groups[@]}"; do
		case " $g " in *" $1 "*) echo "$g" && return 0 ;; esac
	done
	return 1
}

bash "$top/scripts/install-deps.sh"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
start=$SECONDS
for stage in "$top"/scripts/test.d/*.sh; do
	name=${stage##*/}
	if group=$(group_of "$name"); then
		read -r -a beside <<<"$group"
		[ "$name" = "${beside[0]}" ] || continue
		say "${beside[*]}, side by side"
		pids=()
		for b in "${beside[@]}"; do
			(
				began=$SECONDS
				status=0
				bash "$top/scripts/test.d/$b" || status=$?
				echo "$((SECONDS - began))" >"$logs/$b.seconds"
				exit "$status"
			) >"$logs/$b.log" 2>&1 &
			pids+=("$!")
		done
		failed=()
		for i in "${!beside[@]}"; do
			b=${beside[$i]}
			status=0
			wait "${pids[$i]}" || status=$?
			cat "$logs/$b.log"
			if [ "$status" = 0 ]; then
				say "$b: $(cat "$logs/$b.seconds") s"
			else
				failed+=("$b")
			fi
		done
		[ ${#failed[@]} -eq 0 ] || die "${failed[*]} failed"
		continue
	fi
	say "$name"
	began=$SECONDS
	bash "$stage" || die "$name failed after $((SECONDS - began)) s"
	say "$name: $((SECONDS - began)) s"
done
say "all checks passed in $((SECONDS - start)) s"
