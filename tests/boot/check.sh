#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# check.sh REPORT INIT DRIVER [rebind]: reads the boot report REPORT (what the boot
# check wrote on the second serial port) of a system booted with INIT (systemd or sysvinit) and checks it: the hardware
# list written from the PCI bus (it holds QEMU's e1000, 8086:100e), the
# start script for DRIVER and DRIVER alone of the TV drivers loaded, or, for
# DRIVER "none", no start script and no TV driver; and that no unit of the
# package failed; that the boot jobs' times lie within the boot; with
# rebind, that once status's fix bound the real saa7134 to the stand-in,
# status tells the board the driver logged (one it does not know, with its
# card= list) and the device nodes it made. Prints each problem and exits 1
# if there is one.
set -euo pipefail
# The marks tvcards writes and the paths, from facts.list.
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/../..
# shellcheck source=/dev/null # the facts, from facts.list
. "$facts_top/tests/support/facts.sh"

log=$1
init=$2
driver=$3
rebind=${4:-}

report=$(tr -d '\r' <"$log" | sed -n 's/^.*BOOTCHECK //p')
bad=0
fail() { echo "  $*"; bad=1; }
field() { printf '%s\n' "$report" | sed -n "s/^$1: //p" | head -n 1; }

if ! printf '%s\n' "$report" | grep -aqx 'done'; then
	echo "  no complete boot report on the second serial port"
	exit 1
fi

printf '%s\n' "$report" | sed -n 's/^hwconf| //p' |
	awk '/^vendorId: 8086$/ { v = NR } /^deviceId: 100e$/ && v == NR - 1 { found = 1 }
		END { exit !found }' ||
	fail "the hardware list does not hold the e1000 (8086:100e): $(field hwconf)"

# The installation made the tables from the image's own kernel.
kernel=$(field kernel)
[ -n "$kernel" ] || fail "no kernel version in the report"
for table in "${tvdetect_family0_table}" "${tvdetect_family1_table}" "${tvdetect_family2_table}"; do
	header=$(field "table $table")
	case $header in
	*" records, $tvcards_update_mark"*"$kernel"*) ;;
	*) fail "$table was not made by tvcards update from kernel $kernel: '$header'" ;;
	esac
done

script=$(field "${tvdetect_start_script_name}")
modules=$(field tv-modules | sed 's/^ *//')
if [ "$driver" = none ]; then
	[ "$script" = missing ] || fail "${tvdetect_start_script_name} was written: $script"
	[ -z "$modules" ] || fail "TV drivers loaded: $modules"
else
	want=$(printf '\nmodprobe %s\n' "$driver" | od -An -tx1 -v | tr -d ' \n')
	[ "$script" = "$want" ] ||
		fail "${tvdetect_start_script_name} is $script, not \"\\nmodprobe $driver\\n\" ($want)"
	[ "$modules" = "$driver" ] ||
		fail "TV drivers loaded: '${modules}', not $driver"
fi

# tvcards status: the stand-in card's chain, broken at the driver (the
# e1000 driver has it), or no TV card at all.
status=$(printf '%s\n' "$report" | sed -n 's/^status| //p')
json=$(printf '%s\n' "$report" | sed -n 's/^status-json| //p')
has() { printf '%s\n' "$status" | grep -aqx -- "$1" || fail "tvcards status has no line '$1'"; }
if [ "$driver" = none ]; then
	[ "$(field status-exit)" = 0 ] || fail "tvcards status exits with $(field status-exit), not 0"
	has 'verdict: no TV card on the PCI bus'
	[ "$(printf '%s' "$json" | jq -r '.verdict + " " + (.cards | length | tostring)')" = "no card 0" ] ||
		fail "tvcards status --json: not 'no card': $json"
else
	[ "$(field status-exit)" = 1 ] || fail "tvcards status exits with $(field status-exit), not 1"
	has 'card [0-9a-f:.]*, family 2 (saa7134)'
	has '  bus: *ok: [0-9a-f:.]* 8086:100e .*'
	has '  hardware list: *ok: '"${tvdetect_hwconf}"' entry [0-9]* (line [0-9]*), four identifiers equal, written .*'
	has '  card table: *ok: '"${tvdetect_family2_path}"' record [0-9]* "QEMU e1000, standing in for a card" 8086:100e \* meets it, vendor and device equal; from '"${tvdetect_listing_dir}"'/'"${tvdetect_family2_table}"'.list line 1'
	has '  start script: *ok: '"${tvdetect_start_script}"' "\\n'"${tvdetect_family2_command}"'\\n" of .*: what tvdetect would write now; the boot runs it'
	if [ "$init" = systemd ]; then
		has '  boot jobs: *ok: '"${tvdetect_hwconf_unit}"' active, success, exit status 0, .*; '"${tvdetect_unit}"' active, success, exit status 0, .*'
	else
		has '  boot jobs: *not known: systemd is not running'
	fi
	has '  driver: *broken: saa7134 is loaded; the card is bound to e1000, not saa7134'
	has '  board: *not known: the kernel log (/dev/kmsg, [0-9]* records) holds no probe of the card by saa7134; .*'
	has 'verdict: [0-9a-f:.]* breaks at the driver (fix: .*)'
	jobs=$([ "$init" = systemd ] && echo ok || echo "not known")
	want="broken driver ok ok ok ok $jobs broken not known broken"
	got=$(printf '%s' "$json" | jq -r '[.verdict, .cards[0].broken_link, (.cards[0].links[] | .state)] | join(" ")' 2>&1) || true
	[ "$got" = "$want" ] || fail "tvcards status --json: '$got', not '$want'"
fi

# The boot jobs' exits, as status reports them, between the boot's start
# and the report.
if [ "$init" = systemd ]; then
	btime=$(field boot-time)
	now=$(field report-time)
	times=$(printf '%s' "$json" | jq -r '.cards[0].links[]? | select(.link == "boot_jobs") | .units[] | "\(.unit) \(.exited)"' 2>&1) || true
	[ -n "$times" ] || [ "$driver" = none ] || fail "tvcards status --json gives no boot jobs' times"
	while read -r unit t; do
		[ -n "$unit" ] || continue
		case $t in
		'' | *[!0-9]*) fail "$unit: no exit time in tvcards status: '$t'" ;;
		*) if [ "$t" -lt "$btime" ] || [ "$t" -gt "$now" ]; then
			fail "$unit exited at $t, outside the boot ($btime to $now)"
		fi ;;
		esac
	done <<<"$times"
fi

if [ "$rebind" = rebind ]; then
	rebound=$(printf '%s\n' "$report" | sed -n 's/^rebound| //p')
	rjson=$(printf '%s\n' "$report" | sed -n 's/^rebound-json| //p')
	[ -n "$rebound" ] || fail "no status after the fix of the driver link (fix: '$(field rebind-fix)')"
	status=$rebound
	has '  driver: *ok: saa7134 is loaded and bound to the card'
	has '  board: *broken: saa[0-9a-f]*\[[0-9]*\] does not know the board (.*) and chose card=0 "UNKNOWN/GENERIC", autodetected; it listed [1-9][0-9]* boards; .*'
	# No board is named like QEMU's: advice, no command.
	has '  *advice: choose the card.s board by its number (none of the [1-9][0-9]* boards that saa7134 logged is named like .*) and give it as entry 1 of the card option of saa7134 in /etc/modprobe.d/tvcards.conf, then run: rmmod .*saa7134 && modprobe -a saa7134.*'
	has '  device nodes: *ok: /dev/vbi[0-9]* crw-rw---- root video; /dev/video[0-9]* crw-rw---- root video'
	want="broken board ok ok ok ok $jobs ok broken ok"
	got=$(printf '%s' "$rjson" | jq -r '[.verdict, .cards[0].broken_link, (.cards[0].links[] | .state)] | join(" ")' 2>&1) || true
	[ "$got" = "$want" ] || fail "tvcards status --json after the fix: '$got', not '$want'"
	listed=$(printf '%s' "$rjson" | jq -r '.cards[0].links[] | select(.link == "board") | .listed_boards' 2>&1) || true
	case $listed in
	'' | *[!0-9]* | 0) fail "saa7134 listed no boards: '$listed'" ;;
	esac
fi

case $init in
systemd)
	[ "$(field init)" = systemd ] || fail "booted with $(field init), not systemd"
	failed=" $(field failed-units | sed 's/^ *//') "
	for unit in "${tvdetect_hwconf_unit}" "${tvdetect_unit}"; do
		line=$(field "unit $unit")
		if [ -z "$line" ]; then
			fail "$unit is not in the package"
			continue
		fi
		case "$failed" in *" $unit "*) failed=${failed/ $unit / } ;; esac
		case $line in
		*"ExecMainStartTimestampMonotonic=0 "* | *"ExecMainStartTimestampMonotonic= "*)
			fail "$unit did not run: $line" ;;
		*"is-failed=failed"* | *"Result=success"*) ;;
		*) fail "$unit did not succeed: $line" ;;
		esac
		case $line in *"is-failed=failed"*) fail "$unit failed: $line" ;; esac
	done
	[ -z "${failed// /}" ] || echo "  other failed units:$failed"
	# Each unit's activation beside systemd-modules-load's in the same
	# boot, which takes the machine's speed out of the comparison. Reported,
	# not judged: under TCG, with the other boots beside it on a busy host,
	# a unit that computes (the hardware list reads pci.ids) slows down
	# more than one that waits, and the ratio varies between runs.
	loader=$(field 'activation systemd-modules-load.service')
	times=
	for unit in "${tvdetect_hwconf_unit}" "${tvdetect_unit}" systemd-modules-load.service; do
		us=$(field "activation $unit")
		case $us in
		'' | *[!0-9]*) fail "no activation time of $unit: '$us'"; continue ;;
		esac
		times="$times $unit $(awk -v us="$us" -v l="${loader:-0}" 'BEGIN {
			printf "%.2f s", us / 1e6; if (l > 0 && us != l) printf " (%.2f x)", us / l }'),"
	done
	echo "  activation:${times%,}"
	;;
sysvinit)
	[ "$(field init)" = init ] || fail "booted with $(field init), not sysvinit"
	case $(field init-script) in
	*tvdetect*) ;;
	*) fail "the init script is not in the boot: $(field init-script)" ;;
	esac
	[ "$(field init-script-start)" = 0 ] ||
		fail "/etc/init.d/tvdetect start exits with $(field init-script-start)"
	;;
esac
exit "$bad"
