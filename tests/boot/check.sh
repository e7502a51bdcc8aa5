#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# check.sh REPORT INIT DRIVER [rebind] [SERIAL]: reads the boot report REPORT (what the boot
# check wrote on the second serial port) of a system booted with INIT (systemd or sysvinit) and checks it: the hardware
# list written from the PCI bus (it holds QEMU's e1000, 8086:100e), the
# start script for DRIVER and DRIVER alone of the TV drivers loaded, or, for
# DRIVER "none", no start script and no TV driver; and that no unit of the
# package failed; that the boot jobs' times lie within the boot; with
# rebind, that once status's fix bound the real saa7134 to the stand-in,
# status tells the board the driver logged (one it does not know, with its
# card= list) and the device nodes it made; that the boot recorded what its
# detection decided, which status shows, and said it in one line on the
# console (the console's log SERIAL) while tvdetect's own lines went to the
# journal or the system log. Prints each problem and exits 1 if there is
# one.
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
serial=${5:-}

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
	# The chain's eight links; the card's functions follow them.
	jobs=$([ "$init" = systemd ] && echo ok || echo "not known")
	want="broken driver ok ok ok ok $jobs broken not known broken"
	got=$(printf '%s' "$json" | jq -r '[.verdict, .cards[0].broken_link, (.cards[0].links[:8][] | .state)] | join(" ")' 2>&1) || true
	[ "$got" = "$want" ] || fail "tvcards status --json: '$got', not '$want'"
fi

# The boot's record, status' line about it, and the log of the boot's
# detection: tvdetect's own lines, the result and the entry that matched.
lines() { printf '%s\n' "$report" | sed -n "s/^$1| //p"; }
record=$(lines record)
case " $(field record-files) " in
*" ${tvdetect_boot_record_name}:644:0:0 "*) ;;
*) fail "no ${tvdetect_boot_record} (root's, 0644): $(field record-files)" ;;
esac
standin_match="entry [0-9]* (8086:100e 1af4:1100) matched record [0-9]* of ${tvdetect_family2_path}: QEMU e1000, standing in for a card"
if [ "$driver" = none ]; then
	result="no TV card found; no ${tvdetect_start_script_name}"
	want='null none 0'
	has "last boot: at the boot of [0-9-]* [0-9:]*, tvdetect chose no family (no record matches any of the [0-9]* entries of ${tvdetect_hwconf}) and wrote no ${tvdetect_start_script_name}"
else
	result="TV card family 2 (${tvdetect_family2_module}): ${tvdetect_start_script_name} written"
	want='2 written 1'
	has "last boot: at the boot of [0-9-]* [0-9:]*, tvdetect chose family 2 for entry [0-9]* and wrote ${tvdetect_start_script_name}"
fi
got=$(printf '%s' "$record" | jq -r '[(.family | tostring), .script_outcome, (.matches | length | tostring)] | join(" ")' 2>&1) || true
[ "$got" = "$want" ] || fail "the boot's record: '$got', not '$want': $record"
got=$(printf '%s' "$json" | jq -r '[(.last_boot.family | tostring), .last_boot.script_outcome, (.last_boot.entries | length | tostring)] | join(" ")' 2>&1) || true
[ "$got" = "$want" ] || fail "tvcards status --json's last_boot: '$got', not '$want'"
if [ "$init" = systemd ]; then
	log=$(lines journal)
	where="journalctl -u ${tvdetect_unit}"
else
	log=$(lines syslog)
	where=/var/log/syslog
	[ "$(field init-script-status)" = 0 ] ||
		fail "/etc/init.d/tvdetect status exits with $(field init-script-status): $(lines init-script-status)"
fi
printf '%s\n' "$log" | grep -aq ' tvdetect\(\[[0-9]*\]\)\?: INFILE_NUM=3$' ||
	fail "$where has not tvdetect's own lines: $(printf '%s\n' "$log" | head -n 5)"
printf '%s\n' "$log" | grep -aq -- " tvdetect\(\[[0-9]*\]\)\?: $result$" || fail "$where does not say '$result'"
if [ "$driver" != none ]; then
	printf '%s\n' "$log" | grep -aq -- ": $standin_match$" || fail "$where does not say '$standin_match'"
fi
# The console: the init script's one line; tvdetect's own lines never.
if [ -n "$serial" ]; then
	console=$(tr -d '\r' <"$serial")
	if printf '%s\n' "$console" | grep -a '^\(INFILE_NUM=\|g_hw_info_num=\|filesize num=\|success i=\|rev=[0-9]\)'; then
		fail "tvdetect's own lines are on the console"
	fi
	if [ "$init" = sysvinit ]; then
		printf '%s\n' "$console" | grep -aqxF -- "$result." ||
			fail "the console has no line '$result.'"
	fi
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

# Status's exit status: 1 when a link of the card is broken, else 0.
exit_agrees() { # FIELD JSON
	local want
	want=$(printf '%s' "$2" | jq -r '[.cards[].links[] | select(.state == "broken")] | if length > 0 then 1 else 0 end' 2>&1) || true
	[ "$(field "$1")" = "$want" ] || fail "$1: $(field "$1"), not $want as its links say"
}
link_of() { # JSON LINK
	printf '%s' "$1" | jq -c --arg l "$2" '.cards[0].links[] | select(.link == $l)' 2>/dev/null || true
}

# The board fix status printed after the rebind, pasted: its commands ran,
# each with 0; the board it names is one of the candidates, set at the
# card's own index; the driver then logged that board as given by the
# option, and status calls the board link ok.
board_fixed() { # JSON-BEFORE
	local before=$1 before_board commands ran exits n candidates instance index line card names fixed fjson
	before_board=$(link_of "$before" board)
	commands=$(printf '%s' "$before_board" | jq -r '.fix_commands[]' 2>&1) || true
	ran=$(printf '%s\n' "$report" | sed -n 's/^board-fix| //p')
	if [ -z "$commands" ]; then
		fail "the board link's fix has no commands to paste: $(printf '%s' "$before_board" | jq -c '.fix')"
		return
	fi
	[ "$ran" = "$commands" ] || fail "the boot ran '$ran', not the board fix's commands '$commands'"
	printf '%s\n' "$rebound" | grep -aqF -- "$(printf '%s' "$before_board" | jq -r '.fix_commands | join(" && ")')" ||
		fail "the board fix's text does not show its commands as they run"
	exits=$(printf '%s\n' "$report" | sed -n 's/^board-fix-exit: //p' | tr '\n' ' ')
	n=$(printf '%s\n' "$commands" | wc -l)
	[ "$exits" = "$(yes '0 ' | head -n "$n" | tr -d '\n')" ] ||
		fail "the board fix's commands exited with '$exits'; output: $(printf '%s\n' "$report" | sed -n 's/^board-fix-output| //p')"
	candidates=$(printf '%s' "$before_board" | jq -r '.candidates[].card' 2>&1) || true
	[ -n "$candidates" ] || fail "status ranked no candidates for the board"
	instance=$(printf '%s' "$before_board" | jq -r '.instance' 2>&1) || true
	index=${instance##*[}
	index=${index%]}
	line=$(printf '%s\n' "$report" | sed -n 's/^board-fixed-kmsg| //p' |
		grep -a -o 'saa[0-9a-f]*\[[0-9]*\]: subsystem: [0-9a-f]*:[0-9a-f]*, board: .* \[card=[0-9]*,insmod option\]' | tail -n 1) || true
	echo "  board fix: $(printf '%s' "$commands" | tr '\n' ';'); the driver: $line"
	card=$(printf '%s\n' "$line" | sed -n 's/.*\[card=\([0-9]*\),insmod option\]$/\1/p')
	if [ -z "$card" ]; then
		fail "after the board fix saa7134 logged no board given by the option"
		return
	fi
	printf '%s\n' "$candidates" | grep -qx "$card" || fail "saa7134 took card=$card, not one of the candidates ($(printf '%s' "$candidates" | tr '\n' ' '))"
	# card=N for the first card, card=-1,N for the second: the value of the
	# card's own instance in the option's array.
	names=$(printf '%s\n' "$commands" | grep -o 'card=[-0-9,]*' | sed 's/^card=//' |
		awk -F, -v i="$index" '{ print $(i + 1) }') || true
	printf '%s\n' "$names" | grep -qx "$card" ||
		fail "the board fix does not set card=$card at index $index: $(printf '%s' "$commands" | tr '\n' ';')"
	fixed=$(printf '%s\n' "$report" | sed -n 's/^board-fixed| //p')
	fjson=$(printf '%s\n' "$report" | sed -n 's/^board-fixed-json| //p')
	status=$fixed
	has '  driver: *ok: saa7134 is loaded and bound to the card'
	has '  board: *ok: .*'
	has '  device nodes: *ok: /dev/vbi[0-9]* crw-rw---- root video; /dev/video[0-9]* crw-rw---- root video'
	[ "$(link_of "$fjson" board | jq -r '[.state, .chosen.card, .chosen.how] | join(" ")')" = "ok $card insmod option" ] ||
		fail "status --json after the board fix: $(link_of "$fjson" board | jq -c '{state, chosen, fix}')"
	exit_agrees board-fixed-exit "$fjson"
}

# The real saa7134-alsa and saa7134-dvb, loaded: the kernel's sound card
# and DVB devices of the card, and what status says of them where it has
# links for them.
card_functions() {
	local fjson mods dvb sound l v
	fjson=$(printf '%s\n' "$report" | sed -n 's/^functions-json| //p')
	echo "  after saa7134-alsa and saa7134-dvb: modules: $(field card-modules); sound:$(field sound) nodes:$(field sound-nodes); dvb:$(field dvb)"
	for m in saa7134-alsa saa7134-dvb; do
		[ "$(field "modprobe $m")" = 0 ] || fail "modprobe $m: $(field "modprobe $m")"
	done
	mods=" $(field card-modules) "
	case $mods in *" saa7134_alsa:"*) ;; *) fail "saa7134_alsa is not loaded: $mods" ;; esac
	case $mods in *" saa7134_dvb:"*) ;; *) fail "saa7134_dvb is not loaded: $mods" ;; esac
	sound=$(field sound)
	[ -n "$sound" ] || fail "saa7134-alsa made no sound card under the card"
	printf '%s\n' "$(field sound-nodes)" | grep -q '/dev/snd/pcmC[0-9]*D0c' ||
		fail "no capture node of the card's sound: $(field sound-nodes)"
	dvb=$(field dvb)
	# The e1000 has no demodulator on its I2C bus: saa7134-dvb finds none
	# and makes no adapter.
	[ -z "$dvb" ] || fail "DVB devices on the stand-in: $dvb"
	printf '%s\n' "$report" | sed -n 's/^\(board-fixed\|functions\)-kmsg| //p' |
		grep -aq 'saa[0-9a-f]*\[[0-9]*\]/dvb: frontend initialization failed' ||
		fail "saa7134-dvb did not log that it found no frontend"
	[ "$(link_of "$fjson" driver | jq -r .state)" = ok ] || fail "the driver link after loading saa7134-alsa and saa7134-dvb: $(link_of "$fjson" driver | jq -c .)"
	sound=$(link_of "$fjson" sound)
	if [ -n "$sound" ]; then
		[ "$(printf '%s' "$sound" | jq -r .state)" = ok ] || fail "status's sound link: $sound"
	else
		echo "  status has no sound link"
	fi
	dvb=$(link_of "$fjson" dvb)
	if [ -n "$dvb" ]; then
		[ "$(printf '%s' "$dvb" | jq -r .state)" = broken ] || fail "status's DVB link with no frontend: $dvb"
	else
		echo "  status has no DVB link"
	fi
	# The board has no tuner, no remote and no radio.
	for l in tuner remote radio; do
		v=$(link_of "$fjson" "$l")
		[ -z "$v" ] || [ "$(printf '%s' "$v" | jq -r .state)" = "not present" ] ||
			fail "status's $l link for a board without one: $v"
	done
	exit_agrees functions-exit "$fjson"
}

# The metrics unit as the boot ran it: started by its timer, with the
# sandbox of the shipped unit, successful, and the file it writes with the
# card's series, one for each link and state.
metrics_timer() { # JSON
	local unit timer trig start file prom v key want got links plinks scrape
	unit=$(printf '%s\n' "$report" | sed -n 's/^metrics-unit| //p')
	timer=$(printf '%s\n' "$report" | sed -n 's/^metrics-timer| //p')
	uprop() { printf '%s\n' "$unit" | sed -n "s/^$1=//p" | head -n 1; }
	tprop() { printf '%s\n' "$timer" | sed -n "s/^$1=//p" | head -n 1; }
	[ -n "$unit" ] || { fail "no ${tvdetect_metrics_unit} in the report"; return; }
	for v in Result=success ExecMainStatus=0 ConditionResult=yes TriggeredBy="${tvdetect_metrics_timer}"; do
		[ "$(uprop "${v%%=*}")" = "${v#*=}" ] || fail "${tvdetect_metrics_unit}: ${v%%=*}=$(uprop "${v%%=*}"), not ${v#*=}"
	done
	[ "$(tprop Result)" = success ] || fail "${tvdetect_metrics_timer}: Result=$(tprop Result)"
	# A time span as systemctl shows it ("1min 2.5s") in microseconds.
	trig=$(tprop LastTriggerUSecMonotonic | awk '{
		n = 0
		for (i = 1; i <= NF; i++) {
			v = $i + 0; u = $i; sub(/^[0-9.]+/, "", u)
			m = u == "us" ? 1 : u == "ms" ? 1e3 : u == "s" ? 1e6 : u == "min" ? 6e7 : u == "h" ? 3.6e9 : -1
			if (m < 0) { print "?" $i; exit }
			n += v * m
		}
		printf "%d\n", n }')
	start=$(uprop ExecMainStartTimestampMonotonic)
	case $trig$start in
	*[!0-9]* | '') fail "no trigger time of the timer or start of the unit: '$trig' '$start'" ;;
	*) if [ "$trig" = 0 ] || [ "$start" -lt "$trig" ]; then
		fail "${tvdetect_metrics_unit} started at $start, not by its timer (last trigger $trig)"
	fi ;;
	esac
	# The sandbox as systemd ran the unit: each setting of the shipped unit
	# that systemctl shows as it is written.
	while IFS='=' read -r key want; do
		case $key in
		NoNewPrivileges | PrivateUsers | Protect* | Private* | Restrict* | LockPersonality | \
			MemoryDenyWriteExecute | SystemCallArchitectures | DevicePolicy | ProcSubset | Nice | \
			CapabilityBoundingSet | ReadWritePaths)
			got=$(uprop "$key")
			[ "$got" = "$want" ] || fail "${tvdetect_metrics_unit} ran with $key=$got, not $want"
			;;
		esac
	done < <(sed -n 's/^\([A-Za-z]*=[^@]*\)$/\1/p' "$facts_top/dist/${tvdetect_metrics_unit}.in")
	file=$(uprop ExecStart | grep -o ' -o [^ ;]*' | sed 's/^ -o //') || true
	prom=$(printf '%s\n' "$report" | awk -v p="metrics $file| " 'index($0, p) == 1 { print substr($0, length(p) + 1) }')
	echo "  metrics: timer waited $(field metrics-waited) s; $file: $(printf '%s\n' "$prom" | grep -c '^[a-z]') series"
	case " $(field metrics-files) " in
	*" ${file##*/}:644:0:0:"*) ;;
	*) fail "no $file (root's, 0644) in the node exporter's directory: $(field metrics-files)" ;;
	esac
	printf '%s\n' "$prom" | promtool check metrics >/dev/null 2>&1 ||
		fail "promtool check metrics: $(printf '%s\n' "$prom" | promtool check metrics 2>&1 | head -n 5)"
	printf '%s\n' "$prom" | grep -q '^tvdetect_card_info{card="'"$(printf '%s' "$1" | jq -r '.cards[0].address')"'",family="2",driver="saa7134",ids="8086:100e 1af4:1100",.*} 1$' ||
		fail "$file has no series of the card: $(printf '%s\n' "$prom" | grep '^tvdetect_card_info' | head -n 3)"
	# Each link of the card's chain once with each state, one of them 1.
	links=$(printf '%s' "$1" | jq -r '.cards[0].links[].link' | sort) || true
	plinks=$(printf '%s\n' "$prom" | sed -n 's/^tvdetect_card_link_state{card="[^"]*",link="\([^"]*\)",state="[^"]*"} 1$/\1/p' | sort)
	# Every state of every link, so that no series comes and goes.
	printf '%s\n' "$prom" | awk -F'"' '/^tvdetect_card_link_state\{/ { n[$4]++; s[$4 " " $6] = 1 }
		END { for (l in n) { if (first == "") first = l; if (n[l] != n[first]) bad = 1 }
			for (k in s) { sub(/^[^ ]* /, "", k); if (!((first " " k) in s)) bad = 1 }
			exit bad || first == "" }' ||
		fail "$file does not give every link each state"
	# The node exporter read the file: no error, and it serves the same
	# series of the card.
	scrape=$(printf '%s\n' "$report" | sed -n 's/^scrape| //p')
	echo "  node exporter: $(printf '%s\n' "$scrape" | head -n 1), waited $(field scrape-waited) s; $(printf '%s\n' "$scrape" | grep '^node_textfile' | tr '\n' ' ')"
	printf '%s\n' "$scrape" | grep -qx 'node_textfile_scrape_error 0' ||
		fail "the node exporter did not read the textfile directory without error: $(printf '%s\n' "$scrape" | grep '^node_textfile' | tr '\n' ' ')"
	printf '%s\n' "$scrape" | grep -q '^node_textfile_mtime_seconds{file="[^"]*'"${file##*/}"'"}' ||
		fail "the node exporter did not read ${file##*/}"
	[ "$(printf '%s\n' "$scrape" | grep '^tvdetect_card_link_state{' | sort)" = "$(printf '%s\n' "$prom" | grep '^tvdetect_card_link_state{' | sort)" ] ||
		fail "the node exporter serves other states of the card's links than $file holds"
	[ "$plinks" = "$links" ] || fail "$file gives a state to the links '$(printf '%s' "$plinks" | tr '\n' ' ')', not '$(printf '%s' "$links" | tr '\n' ' ')'"
}

if [ "$rebind" = rebind ]; then
	rebound=$(printf '%s\n' "$report" | sed -n 's/^rebound| //p')
	rjson=$(printf '%s\n' "$report" | sed -n 's/^rebound-json| //p')
	[ -n "$rebound" ] || fail "no status after the fix of the driver link (fix: '$(field rebind-fix)')"
	status=$rebound
	has '  driver: *ok: saa7134 is loaded and bound to the card'
	has '  board: *broken: saa[0-9a-f]*\[[0-9]*\] does not know the board (.*) and chose card=0 "UNKNOWN/GENERIC", autodetected; it listed [1-9][0-9]* boards; .*'
	has '  device nodes: *ok: /dev/vbi[0-9]* crw-rw---- root video; /dev/video[0-9]* crw-rw---- root video'
	want="broken board ok ok ok ok $jobs ok broken ok"
	got=$(printf '%s' "$rjson" | jq -r '[.verdict, .cards[0].broken_link, (.cards[0].links[:8][] | .state)] | join(" ")' 2>&1) || true
	[ "$got" = "$want" ] || fail "tvcards status --json after the fix: '$got', not '$want'"
	listed=$(printf '%s' "$rjson" | jq -r '.cards[0].links[] | select(.link == "board") | .listed_boards' 2>&1) || true
	case $listed in
	'' | *[!0-9]* | 0) fail "saa7134 listed no boards: '$listed'" ;;
	esac
	board_fixed "$rjson"
	card_functions
	metrics_timer "$rjson"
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
