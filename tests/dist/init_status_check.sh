#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# init_status_check.sh INIT: the init script's status, as LSB has it, in a
# private /etc (tests/support/run-in-etc.sh) and a /run of its own, once for
# each case below: the exit status and the message. The script's check for
# the installed tvdetect is pointed at a file of the case's, its PATH and
# its helpers at stand-ins: tvcards-write that does nothing, boot-detect
# that writes the start script, or fails when FAIL is set.
set -u
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/../..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# shellcheck source=tests/dist/etc_case.sh
. "$here/etc_case.sh"

mkdir "$work/bin"
printf '#!/bin/sh\n' >"$work/bin/tvdetect"
printf '#!/bin/sh\n' >"$work/bin/tvcards-write"
cat >"$work/bin/boot-detect" <<SH
#!/bin/sh
[ -z "\${FAIL:-}" ] || exit 1
printf '\\n%s\\n' '$tvdetect_family0_command' >'$tvdetect_start_script'
echo 'TV card family 0 ($tvdetect_family0_module): $tvdetect_start_script_name written'
SH
chmod 755 "$work/bin/tvdetect" "$work/bin/tvcards-write" "$work/bin/boot-detect"
sed -e "s|\[ ! -x [^ ]*/tvdetect \]|[ ! -x \"\$TVDETECT_PROGRAM\" ]|" \
	-e "s|^PATH=.*|PATH=$work/bin:/usr/bin:/bin|" \
	-e "s|/[^ ]*/boot-detect)|$work/bin/boot-detect)|" \
	-e "s|/[^ ]*/tvcards-write |$work/bin/tvcards-write |" "$1" >"$work/init"
# shellcheck disable=SC2016
for want in '"$TVDETECT_PROGRAM"' "PATH=$work/bin:" "\$($work/bin/boot-detect)" "	$work/bin/tvcards-write "; do
	grep -qF -- "$want" "$work/init" ||
		{ echo "$1: no place for $want in it"; exit 1; }
done

# case | the run's own set-up in /etc and /run | who asks | status | message
# (another user than root only when run as root itself); the facts are
# filled in, $2 is the init script.
status=0
ran=0
# Another user runs the case's own copy of the script, which a TMPDIR below
# a directory only root may enter keeps out of its reach.
others=
if [ "$(id -u)" -eq 0 ]; then
	# shellcheck disable=SC2016
	if setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '[ -r "$1" ]' _ "$work/init"; then
		others=yes
	else
		echo "the cases of user 65534 skipped: it cannot read $work/init"
	fi
fi
while IFS='|' read -r name setup user want_status want_message; do
	[ "$user" = root ] || [ -n "$others" ] || continue
	ran=$((ran + 1))
	dir=$work/$name
	mkdir -p "$dir${tvdetect_start_script_dir}" "$dir/out"
	program=$work/bin/tvdetect
	[ "$name" = removed ] && program=$work/bin/none
	# shellcheck disable=SC2016
	TVDETECT_PROGRAM=$program in_etc "$name" "$dir/etc" "$dir/out" \
		sh -c 'mount -t tmpfs tvdetect-test /run && eval "$1" &&
			if [ "$3" = root ]; then exec sh "$2" status; fi &&
			exec setpriv --reuid="$3" --regid="$3" --clear-groups sh "$2" status' \
		_ "$setup" "$work/init" "$user" || { status=1; continue; }
	got_status=$(cat "$dir/out/status")
	got_message=$(cat "$dir/out/stdout" "$dir/out/stderr")
	case $got_message in
	*"$want_message"*) ok=yes ;;
	*) ok=no ;;
	esac
	if [ "$got_status" != "$want_status" ] || [ "$ok" = no ]; then
		echo "$name: got status $got_status, message '$got_message'"
		echo "$name: want status $want_status, message '$want_message'"
		status=1
	fi
done <<CASES
ran-and-wrote|: >$tvdetect_detected && : >$tvdetect_start_script|root|0|the detection ran, start script $tvdetect_start_script in place
ran-found-no-card|: >$tvdetect_detected|root|0|the detection ran and found no TV card
not-run-earlier-script|: >$tvdetect_start_script|root|3|the detection has not run since the boot
not-run|:|root|3|the detection has not run since the boot
removed|: >$tvdetect_detected && : >$tvdetect_start_script|root|3|
user-asks|: >$tvdetect_detected && : >$tvdetect_start_script|65534|0|the detection ran, start script $tvdetect_start_script in place
started|sh "\$2" start >/dev/null|root|0|the detection ran, start script $tvdetect_start_script in place
started-says-the-result|sh "\$2" start >/run/said && [ "\$(cat /run/said)" = "TV card family 0 ($tvdetect_family0_module): $tvdetect_start_script_name written." ]|root|0|the detection ran, start script $tvdetect_start_script in place
start-failed-says-so|! FAIL=1 sh "\$2" start >/run/said && [ "\$(cat /run/said)" = "tvdetect: the detection of the TV card did not finish ... failed!" ]|root|3|the detection has not run since the boot
start-failed|: >$tvdetect_start_script && ! FAIL=1 sh "\$2" start >/dev/null|root|3|the detection has not run since the boot
started-again-failed|sh "\$2" start >/dev/null && ! FAIL=1 sh "\$2" start >/dev/null|root|3|the detection has not run since the boot
rc.d-closed-to-user|: >$tvdetect_detected && : >$tvdetect_start_script && chmod 700 $tvdetect_start_script_dir|65534|4|cannot look into $tvdetect_start_script_dir
CASES
# The cases are read from here; a table that cannot be read runs none.
[ "$ran" -ge 8 ] || { echo "only $ran cases ran"; status=1; }
exit $status
