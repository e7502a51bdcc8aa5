#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# boot_detect_check.sh BOOT_DETECT TVDETECT SAMPLE_ETC: runs the boot's
# detection helper in a private /etc (tests/support/run-in-etc.sh), with the
# built tvdetect and a modprobe that only writes down its arguments, once
# for each case below: exit status, the modprobe calls that the start script
# made, and the helper's own message.
set -u
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/../..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
here=$(cd "$(dirname "$0")" && pwd)
boot_detect=$1
tvdetect=$2
sample=$3
work=$(mktemp -d)
# shellcheck source=tests/dist/etc_case.sh
. "$here/etc_case.sh"
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin" "$work/crash"
ln -s "$tvdetect" "$work/bin/tvdetect"
cat >"$work/bin/modprobe" <<'SH'
#!/bin/sh
echo "modprobe $*" >>"$MODPROBE_LOG"
# cx8800 stands for a driver that cannot be loaded.
[ "$1" != cx8800 ]
SH
printf '#!/bin/sh\nkill -SEGV $$\n' >"$work/crash/tvdetect"
chmod +x "$work/bin/modprobe" "$work/crash/tvdetect"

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
	matched) cp -a "$sample/." "$1/" && mkdir -p "$1/rc.d" ;;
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

status=0
# case | exit status | modprobe calls | the helper's message (- for none)
while IFS='|' read -r name want_status want_calls want_message; do
	dir=$work/$name
	mkdir -p "$dir/etc" "$dir/out"
	setup "$dir/etc" "$name"
	bin=$work/bin
	[ "$name" = tvdetect-crashes ] && bin=$work/crash:$work/bin
	: >"$dir/calls"
	PATH=$bin:$PATH MODPROBE_LOG=$dir/calls \
		in_etc "$name" "$dir/etc" "$dir/out" sh "$boot_detect" || { status=1; continue; }
	got_status=$(cat "$dir/out/status")
	got_calls=$(paste -s -d, "$dir/calls")
	got_message=$(grep '^boot-detect: ' "$dir/out/stderr" || echo -)
	if [ "$got_status" != "$want_status" ] || [ "$got_calls" != "$want_calls" ] ||
		[ "$got_message" != "$want_message" ]; then
		echo "$name: got status $got_status, calls '$got_calls', message '$got_message'"
		echo "$name: want status $want_status, calls '$want_calls', message '$want_message'"
		status=1
	fi
done <<CASES
matched|0|${tvdetect_family2_command}|-
no-list-earlier-script|0|${tvdetect_family0_command}|-
no-match-earlier-script|0|${tvdetect_family0_command}|-
no-match-no-script|0||-
script-group-writable|1||boot-detect: ${tvdetect_start_script} is not a plain file that only root can change, not run
script-symlink|1||boot-detect: ${tvdetect_start_script} is not a plain file that only root can change, not run
directory-world-writable|1||boot-detect: ${tvdetect_start_script} is not a plain file that only root can change, not run
driver-fails|1|${tvdetect_family1_command}|-
tvdetect-crashes|1||boot-detect: tvdetect failed with status 139
CASES
exit $status
