#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# boot_detect_check.sh BOOT_DETECT TVDETECT TVCARDS SAMPLE_ETC: runs the
# boot's detection helper in a private /etc (tests/support/run-in-etc.sh),
# with the built tvdetect and tvcards and a modprobe that only writes down
# its arguments, once for each case below: exit status, the modprobe calls
# that the start script made, the helper's own message, the one line it
# prints (the result), where tvdetect's own lines went (the system log, the
# journal, or standard error where there is neither) and the boot's record,
# which the helper is pointed to write in the case's directory.
set -u
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/../..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
here=$(cd "$(dirname "$0")" && pwd)
tvdetect=$2
tvcards=$3
sample=$4
work=$(mktemp -d)
# shellcheck source=tests/dist/etc_case.sh
. "$here/etc_case.sh"
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin" "$work/crash"
ln -s "$tvdetect" "$work/bin/tvdetect"
ln -s "$tvcards" "$work/bin/tvcards"
# The helper with the record and the system log's socket of the case.
# shellcheck disable=SC2016 # the case's directory, when the helper runs
sed -e 's|^record=.*|record=$CASE_DIR/record|' -e 's|^syslog=.*|syslog=$CASE_DIR/log.socket|' \
	"$1" >"$work/boot-detect"
# shellcheck disable=SC2016 # as above
for want in 'record=$CASE_DIR/record' 'syslog=$CASE_DIR/log.socket'; do
	grep -qxF -- "$want" "$work/boot-detect" || { echo "$1: no place for $want in it"; exit 1; }
done
boot_detect=$work/boot-detect
# The system log: what logger is given, with its options.
cat >"$work/bin/logger" <<'SH'
#!/bin/sh
echo "logger $*" >>"$CASE_DIR/syslog"
cat >>"$CASE_DIR/syslog"
SH
cat >"$work/bin/modprobe" <<'SH'
#!/bin/sh
echo "modprobe $*" >>"$MODPROBE_LOG"
# cx8800 stands for a driver that cannot be loaded.
[ "$1" != cx8800 ]
SH
printf '#!/bin/sh\nkill -SEGV $$\n' >"$work/crash/tvdetect"
chmod +x "$work/bin/modprobe" "$work/bin/logger" "$work/crash/tvdetect"

# A system with only a network card: no family matches.
no_card() {
	mkdir -p "$1/sysconfig"
	printf -- '-\nclass: NETWORK\nbus: PCI\nvendorId: 8086\ndeviceId: 100e\nsubVendorId: 8086\nsubDeviceId: 001e\n' \
		>"$1/sysconfig/hwconf"
}
earlier() {
	mkdir -p "$1/rc.d"
	printf '\nmodprobe %s\n' "$2" >"$1/rc.d/${tvdetect_start_script_name}"
	chmod 644 "$1/rc.d/${tvdetect_start_script_name}"
}

# setup ETC CASE: lays out the case's /etc.
setup() {
	case $2 in
	matched | matched-*) cp -a "$sample/." "$1/" && mkdir -p "$1/rc.d" ;;
	no-list-earlier-script) earlier "$1" bttv ;;
	no-match-earlier-script) no_card "$1" && earlier "$1" bttv ;;
	no-match-no-script) no_card "$1" ;;
	script-group-writable) earlier "$1" bttv && chmod 664 "$1/rc.d/${tvdetect_start_script_name}" ;;
	script-symlink) earlier "$1" bttv && mv "$1/rc.d/${tvdetect_start_script_name}" "$1/rc.d/real.sh" &&
		ln -s real.sh "$1/rc.d/${tvdetect_start_script_name}" ;;
	directory-world-writable) earlier "$1" bttv && chmod 777 "$1/rc.d" ;;
	driver-fails) earlier "$1" cx8800 ;;
	tvdetect-crashes) earlier "$1" bttv ;;
	esac
}

# where: where tvdetect's own lines are, one of the case's files (syslog,
# out/stdout, out/stderr) or "nowhere"; the others must not hold them.
where() {
	found=nowhere
	for f in syslog out/stdout out/stderr; do
		if grep -q '^g_hw_info_num=\|^can.t parse hw_conf_file' "$dir/$f" 2>/dev/null; then
			if [ "$found" = nowhere ]; then found=$f; else found="$found and $f"; fi
		fi
	done
	echo "$found"
}

status=0
# case | where the log is (syslog, journal, none) | exit status | modprobe
# calls | the helper's message (- for none) | its standard output, the
# result (- for none; in the journal, one of its lines) | where tvdetect's
# lines went | the record's script_outcome (- for no record)
hwconf_missing="${tvdetect_hwconf} not read: No such file or directory; ${tvdetect_start_script_name} left as it was"
not_run="boot-detect: ${tvdetect_start_script} is not a plain file that only root can change, not run"
while IFS='|' read -r name log want_status want_calls want_message want_result want_where want_record; do
	dir=$work/$name
	mkdir -p "$dir/etc" "$dir/out"
	setup "$dir/etc" "$name"
	bin=$work/bin
	[ "$name" = tvdetect-crashes ] && bin=$work/crash:$work/bin
	: >"$dir/calls"
	journal=
	case $log in
	syslog) python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM).bind(sys.argv[1])' \
		"$dir/log.socket" || { echo "$name: cannot make a socket"; status=1; continue; } ;;
	journal) journal=8:4242 ;;
	esac
	PATH=$bin:$PATH MODPROBE_LOG=$dir/calls CASE_DIR=$dir JOURNAL_STREAM=$journal \
		in_etc "$name" "$dir/etc" "$dir/out" sh "$boot_detect" || { status=1; continue; }
	got_status=$(cat "$dir/out/status")
	got_calls=$(paste -s -d, "$dir/calls")
	got_message=$(grep '^boot-detect: ' "$dir/out/stderr" || echo -)
	# The result alone, but in the journal, which has every line.
	if [ "$log" = journal ]; then
		got_result=$(grep -xF -- "$want_result" "$dir/out/stdout" || echo "(not a line of it)")
	else
		got_result=$(cat "$dir/out/stdout")
		[ -s "$dir/out/stdout" ] || got_result=-
	fi
	got_where=$(where)
	got_record=$(sed -n 's/^ *"script_outcome": "\(.*\)",$/\1/p' "$dir/record" 2>/dev/null)
	[ -n "$got_record" ] || got_record=-
	# The system log has the result too, under tvdetect's name.
	if [ "$log" = syslog ] && [ "$got_where" = syslog ]; then
		if ! grep -qx 'logger -t tvdetect -p daemon.info' "$dir/syslog"; then
			got_where="syslog, but not as tvdetect's: $(grep '^logger' "$dir/syslog")"
		elif [ "$want_result" != - ] && ! grep -qxF -- "$want_result" "$dir/syslog"; then
			got_where="syslog, without the result"
		fi
	fi
	if [ "$got_status" != "$want_status" ] || [ "$got_calls" != "$want_calls" ] ||
		[ "$got_message" != "$want_message" ] || [ "$got_result" != "$want_result" ] ||
		[ "$got_where" != "$want_where" ] || [ "$got_record" != "$want_record" ]; then
		echo "$name: got status $got_status, calls '$got_calls', message '$got_message', result '$got_result', tvdetect's lines in $got_where, record $got_record"
		echo "$name: want status $want_status, calls '$want_calls', message '$want_message', result '$want_result', tvdetect's lines in $want_where, record $want_record"
		status=1
	fi
done <<CASES
matched|syslog|0|${tvdetect_family2_command}|-|TV card family 2 (${tvdetect_family2_module}): ${tvdetect_start_script_name} written|syslog|written
matched-journal|journal|0|${tvdetect_family2_command}|-|TV card family 2 (${tvdetect_family2_module}): ${tvdetect_start_script_name} written|out/stdout|written
matched-no-log|none|0|${tvdetect_family2_command}|-|TV card family 2 (${tvdetect_family2_module}): ${tvdetect_start_script_name} written|out/stderr|written
no-list-earlier-script|syslog|0|${tvdetect_family0_command}|-|$hwconf_missing|syslog|kept
no-match-earlier-script|syslog|0|${tvdetect_family0_command}|-|no TV card found; ${tvdetect_start_script_name} left as it was|syslog|kept
no-match-no-script|syslog|0||-|no TV card found; no ${tvdetect_start_script_name}|syslog|none
script-group-writable|syslog|1||$not_run|$hwconf_missing|syslog|kept
script-symlink|syslog|1||$not_run|$hwconf_missing|syslog|kept
directory-world-writable|syslog|1||$not_run|$hwconf_missing|syslog|kept
driver-fails|syslog|1|${tvdetect_family1_command}|-|$hwconf_missing|syslog|kept
tvdetect-crashes|syslog|1||boot-detect: tvdetect failed with status 139|-|nowhere|-
CASES
exit $status
