#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# maintainer_check.sh DEB RPM: what the maintainer scripts of the .deb (as
# debhelper completed them) and the scriptlets of the .rpm do to a system,
# not the words they do it with. Each step runs one script in a private
# mount namespace whose /etc and /var/lib are tmpfs copies of the step's
# system, and whose /usr has the package's files laid over this machine's,
# so that the package's own tvcards-write runs, and Debian's own
# deb-systemd-helper and update-rc.d. Replaced by commands that write down
# their arguments: tvcards (ending with the step's TVCARDS_STATUS: the
# package's own is built for its suite, which need not run here, and what
# update writes is tested with the program), deb-systemd-invoke,
# invoke-rc.d, chkconfig, dpkg-maintscript-helper (it needs dpkg's
# database; the life-cycle test has one) and rpm -qf (which answers as the
# step says); what dpkg and rpm do around the scripts, removing the
# package's files and directories, is done here as they do it;
# systemctl enables, disables and presets offline (--root=/, the init
# script left to the package's scripts) and does nothing else. What is
# checked:
#   no script starts, restarts or reloads a unit or the init script;
#   configuring a first installation enables both units (their WantedBy=
#   links) and the init script, and runs tvcards update once;
#   an upgrade keeps units that the administrator disabled disabled; one
#   from 1.0.0 runs tvcards adopt before update (the .rpm's %posttrans,
#   with rpm's suffix), whose failure fails the .deb's postinst once the
#   tables are made and is reported by the .rpm's; one from a later version
#   runs update alone;
#   the pci.ids trigger runs tvcards update; a table kept (status 3) is no
#   failure, a failure of update fails the .deb's postinst and is reported
#   by the .rpm's, which stop nothing;
#   removal leaves what the programs wrote; purge (the erase) leaves the
#   system as it was before the installation with the administrator's files
#   (a table and a hardware list made by others, the listings in
#   /etc/tvdetect), and the package's directories where another package
#   holds them.
# Exits 77 where no such namespace can be made.
set -u
here=$(cd "$(dirname "$0")" && pwd)
deb=$1
rpm=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The marks and paths, from facts.list.
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$here/../..
# shellcheck source=/dev/null # the facts, from facts.list
. "$here/../support/facts.sh"

scripts=$work/scripts
mkdir "$scripts" "$work/deb" "$work/rpm"
dpkg-deb -e "$deb" "$work/control" || exit 1
cp "$work/control/postinst" "$work/control/postrm" "$scripts/" || exit 1
for tag in POSTIN PREUN POSTUN POSTTRANS; do
	rpm -qp --qf "%{$tag}\n" "$rpm" 2>/dev/null >"$scripts/rpm-$tag" || exit 1
done
dpkg-deb -x "$deb" "$work/deb" || exit 1
rpm2cpio "$rpm" | (cd "$work/rpm" && cpio -idm --quiet) || exit 1
# No branch of any script may start anything: not even one left unrun.
if grep -E 'deb-systemd-invoke|invoke-rc\.d|systemctl.* (start|restart|try-restart|reload|reload-or-restart)( |$)' "$scripts"/*; then
	echo "a maintainer script starts, restarts or reloads a unit"
	exit 1
fi

mkdir "$work/bin"
cat >"$work/bin/tvcards" <<'SH'
#!/bin/sh
echo "tvcards $*" >>"$CALLS"
status=${TVCARDS_STATUS:-0}
[ "$1" != adopt ] || status=${ADOPT_STATUS:-0}
[ "$status" = 0 ] || echo "tvcards: said by tvcards" >&2
exit "$status"
SH
for tool in deb-systemd-invoke invoke-rc.d chkconfig dpkg-maintscript-helper; do
	# shellcheck disable=SC2016 # the stub's own words
	printf '#!/bin/sh\necho "%s $*" >>"$CALLS"\n' "$tool" >"$work/bin/$tool"
done
cat >"$work/bin/systemctl" <<'SH'
#!/bin/sh
echo "systemctl $*" >>"$CALLS"
case " $* " in
*" enable "* | *" disable "* | *" preset "* | *" is-enabled "* | *" mask "* | *" unmask "*)
	SYSTEMCTL_SKIP_SYSV=1 exec /usr/bin/systemctl --root=/ --quiet "$@"
	;;
esac
SH
# OWNERS: "PATH=PACKAGE[,PACKAGE]..." words, the packages holding PATH.
cat >"$work/bin/rpm" <<'SH'
#!/bin/sh
[ "$1" = -qf ] || exit 2
eval "path=\${$#}"
for o in ${OWNERS:-}; do
	[ "${o%%=*}" != "$path" ] || { echo "${o#*=}" | tr ',' '\n'; exit 0; }
done
echo "file $path is not owned by any package"
exit 1
SH
chmod +x "$work/bin"/*

# The step's script in the namespace: refuses to mount anything unless the
# namespace is its own.
cat >"$work/inside" <<'SH'
in=$1 out=$2 pkg=$3
shift 3
# shellcheck source=scripts/mount-ns.sh
. "$MOUNT_NS" || exit 125
mounts_are_private || { echo "maintainer_check.sh: not in a mount namespace of its own; nothing mounted" >&2; exit 125; }
mount -t tmpfs maintainer-check /etc || exit 125
mount -t tmpfs maintainer-check /var/lib || exit 125
mount -t overlay maintainer-check -o "lowerdir=$pkg/usr:/usr" /usr || exit 125
cp -a "$in/etc/." /etc/ && cp -a "$in/var/." /var/lib/ || exit 125
"$@" >"$out/stdout" 2>"$out/stderr" </dev/null
echo $? >"$out/status"
mkdir "$out/etc" "$out/var" && cp -a /etc/. "$out/etc/" && cp -a /var/lib/. "$out/var/" || exit 125
SH

status=0
bad() {
	echo "$step: $*"
	status=1
}

# step NAME FROM PACKAGE [VAR=VALUE...] SCRIPT [ARG...]: runs SCRIPT of
# PACKAGE (deb or rpm) on the system of step FROM, into $work/NAME; the
# calls of the replaced commands in $work/NAME/calls.
step() {
	step=$1
	local_from=$work/$2
	local_pkg=$3
	shift 3
	mkdir "$work/$step"
	: >"$work/$step/calls"
	set -- env PATH="$work/bin:/usr/sbin:/usr/bin:/sbin:/bin" CALLS="$work/$step/calls" \
		DPKG_MAINTSCRIPT_PACKAGE=tvdetect "$@"
	if [ "$(id -u)" -eq 0 ]; then
		MOUNT_NS=$here/../../scripts/mount-ns.sh unshare --mount --propagation private sh "$work/inside" "$local_from" "$work/$step" "$work/$local_pkg" "$@"
	else
		MOUNT_NS=$here/../../scripts/mount-ns.sh unshare -r -m sh "$work/inside" "$local_from" "$work/$step" "$work/$local_pkg" "$@"
	fi
	got=$?
	if [ "$got" = 125 ] && [ "$(id -u)" -ne 0 ]; then
		echo "no private mount namespace with /usr overlaid: skipped"
		exit 77
	fi
	[ "$got" = 0 ] || { bad "the namespace could not be set up ($got)"; exit 1; }
	if grep -E '^(deb-systemd-invoke|invoke-rc\.d) ' "$work/$step/calls"; then
		bad "a unit or the init script was started or stopped"
	fi
}

# Checks on the system a step left.
exits() { [ "$(cat "$work/$step/status")" = "$1" ] || bad "exits with $(cat "$work/$step/status"), not $1: $(cat "$work/$step/stderr")"; }
said() { grep -qxF -- "$1" "$work/$step/stderr" || bad "does not say '$1': $(cat "$work/$step/stderr")"; }
# called CALL: a replaced command was called so.
called() { grep -qxF -- "$1" "$work/$step/calls" || bad "does not call $1"; }
# ran CALL...: tvcards was run so, in this order, and not otherwise.
ran() {
	got=$(grep '^tvcards ' "$work/$step/calls" | paste -s -d';')
	want=$(printf '%s\n' "$@" | paste -s -d';')
	[ "$got" = "$want" ] || bad "runs '$got', not '$want'"
}
# updated: tvcards was run once, for update.
updated() { ran "tvcards update"; }
same() { cmp -s "$1" "$work/$step$2" || bad "$2 is not the administrator's"; }
there() { for f in "$@"; do [ -e "$work/$step$f" ] || bad "$f is gone"; done; }
# enabled yes|no: each unit of the package, services and timers, has (or
# has none of) its WantedBy= links; the init script its start links.
enabled() {
	for unit in "$work/deb/usr/lib/systemd/system"/*.service \
		"$work/deb/usr/lib/systemd/system"/*.timer; do
		# shellcheck disable=SC2013 # the targets are words
		for target in $(sed -n 's/^WantedBy=//p' "$unit"); do
			link=$work/$step/etc/systemd/system/$target.wants/${unit##*/}
			case $1 in
			yes) [ -L "$link" ] || bad "${unit##*/} is not enabled for $target" ;;
			no) if [ -e "$link" ] || [ -L "$link" ]; then bad "${unit##*/} is enabled for $target"; fi ;;
			esac
		done
	done
}
init_enabled() {
	for level in 2 3 4 5; do
		[ -n "$(find "$work/$step/etc/rc$level.d" -name 'S*tvdetect' 2>/dev/null)" ] ||
			bad "the init script does not start in runlevel $level"
	done
}
# left_as PATH...: the files of the system, /etc and /var/lib, are PATH...
left_as() {
	got=$(cd "$work/$step" && find etc var -mindepth 1 | LC_ALL=C sort | paste -s -d' ')
	want=$(printf '%s\n' "$@" | LC_ALL=C sort | paste -s -d' ')
	[ "$got" = "$want" ] || bad "the system is not as it was
  got  $got
  want $want"
}
# removed PKG STEP [DIR...]: the system of STEP with the package's files
# removed as dpkg and rpm remove them: the files, then the package's
# directories that are empty, but the system's (those it had before) and
# DIR..., which other packages hold too. Both do it before the last
# script, dpkg again after it.
removed() {
	pkg=$1 on=$2
	shift 2
	(cd "$work/$pkg" && find etc ! -type d) | while read -r f; do rm -f "$work/$on/$f"; done
	# The package's directories in /var/lib, which hold nothing of its own.
	(cd "$work/$pkg/var/lib" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
		rmdir "$work/$on/var/$d" 2>/dev/null || :
	done
	(cd "$work/$pkg" && find etc -mindepth 1 -type d | sort -r) | while read -r d; do
		[ ! -d "$work/base/$d" ] || continue
		for shared in "$@"; do [ "/$d" != "$shared" ] || continue 2; done
		rmdir "$work/$on/$d" 2>/dev/null || :
	done
}

# The system before the installation: systemd's, the init scripts' and the
# kernel hooks' directories, and the administrator's listing; then with
# each package unpacked.
admin_list=$work/admin.list
echo '4321:8765 * "a board of this system"' >"$admin_list"
for d in systemd/system init.d rc0.d rc1.d rc2.d rc3.d rc4.d rc5.d rc6.d rcS.d kernel/postinst.d \
	kernel/postrm.d tvdetect; do
	mkdir -p "$work/base/etc/$d"
done
mkdir -p "$work/base/var/systemd"
# The node exporter's textfile directory, which its package made (a
# step's var/ is /var/lib).
metrics=/var/prometheus/node-exporter/tvdetect.prom
mkdir -p "$work/base${metrics%/*}"
cp "$admin_list" "$work/base${tvdetect_listing_dir}/${tvdetect_family0_table}.list"
base=$(cd "$work/base" && find etc var -mindepth 1)
for p in deb rpm; do
	mkdir "$work/$p-unpacked"
	cp -a "$work/base/." "$work/$p-unpacked/"
	cp -a "$work/$p/etc" "$work/$p-unpacked/"
	cp -a "$work/$p/var/lib/." "$work/$p-unpacked/var/"
done
# The boot's record, in a directory of the package's.
record=/var/${tvdetect_boot_record#/var/lib/}
for p in deb rpm; do
	[ -d "$work/$p${tvdetect_state_dir}" ] || { echo "the $p lacks ${tvdetect_state_dir}"; exit 1; }
done
t0=${tvdetect_tables%% *}
t1=$(echo "$tvdetect_tables" | cut -d' ' -f2)
t2=${tvdetect_tables##* }
# A table made by hand and a hardware list of another probe.
admin_table=$work/admin.table
{
	printf '\001\0\0\0made by hand'
	head -c $((68 - 16 + 332)) /dev/zero
} >"$admin_table"
admin_hwconf=$work/admin.hwconf
printf '# another probe\n-\nvendorId: 8086\n' >"$admin_hwconf"

# written STEP: the start script, a hardware list, the tables, the metrics
# and the boot's record that tvcards wrote; the second table made by hand.
written() {
	printf '\n%s\n' "${tvdetect_family2_command}" >"$work/$1$tvdetect_start_script"
	printf '%s\n-\nvendorId: 8086\n' "$tvcards_hwconf_mark" >"$work/$1$tvdetect_hwconf"
	for t in "$t0" "$t2"; do
		{
			info="${tvcards_update_mark}6.1.0-18-686, pci.ids"
			printf '\001\0\0\0%s' "$info"
			head -c "$((68 - tvcards_update_mark_at - ${#info} + 332))" /dev/zero
		} >"$work/$1$t"
	done
	cp "$admin_table" "$work/$1$t1"
	: >"$work/$1$tvcards_update_lock"
	echo 'tvdetect_status_known 1' >"$work/$1$metrics"
	echo '{}' >"$work/$1$record"
}

# --- the .deb ---
step deb-install deb-unpacked deb DPKG_MAINTSCRIPT_NAME=postinst sh "$scripts/postinst" configure
exits 0
enabled yes
init_enabled
updated

step deb-triggered deb-install deb DPKG_MAINTSCRIPT_NAME=postinst sh "$scripts/postinst" triggered /usr/share/misc/pci.ids
exits 0
updated
step deb-triggered-kept deb-install deb TVCARDS_STATUS=3 \
	DPKG_MAINTSCRIPT_NAME=postinst sh "$scripts/postinst" triggered /usr/share/misc/pci.ids
exits 0
step deb-triggered-fails deb-install deb TVCARDS_STATUS=1 \
	DPKG_MAINTSCRIPT_NAME=postinst sh "$scripts/postinst" triggered /usr/share/misc/pci.ids
exits 1
said "tvcards-write: tvcards update failed (status 1)"

# Disabled by the administrator (systemctl disable, update-rc.d disable),
# then upgraded.
cp -a "$work/deb-install" "$work/deb-disabled"
find "$work/deb-disabled/etc/systemd/system" -name '*.wants' -exec rm -r {} +
step deb-upgrade-disabled deb-disabled deb DPKG_MAINTSCRIPT_NAME=postinst sh "$scripts/postinst" configure 1.0.0
exits 0
enabled no
ran "tvcards adopt" "tvcards update"

step deb-upgrade-adopt-fails deb-install deb ADOPT_STATUS=1 \
	DPKG_MAINTSCRIPT_NAME=postinst sh "$scripts/postinst" configure 1.0.0
exits 1
ran "tvcards adopt" "tvcards update"
said "tvdetect: tvcards adopt failed (status 1): the cards added by hand to the tables of 1.0.0 are not taken over yet"
enabled yes

step deb-upgrade-since deb-install deb DPKG_MAINTSCRIPT_NAME=postinst sh "$scripts/postinst" configure 1.1.0
exits 0
updated

cp -a "$work/deb-install" "$work/deb-written"
written deb-written
step deb-remove deb-written deb DPKG_MAINTSCRIPT_NAME=postrm sh "$scripts/postrm" remove
exits 0
# shellcheck disable=SC2086 # the tables are words
there "$tvdetect_start_script" "$tvdetect_hwconf" $tvdetect_tables "$metrics" "$record"

removed deb deb-remove
step deb-purge deb-remove deb DPKG_MAINTSCRIPT_NAME=postrm sh "$scripts/postrm" purge
exits 0
removed deb deb-purge
# shellcheck disable=SC2086 # paths, one a word
left_as $base etc/recovery "etc/recovery/${t1##*/}"
same "$admin_table" "$t1"
same "$admin_list" "${tvdetect_listing_dir}/${tvdetect_family0_table}.list"

# Another probe's hardware list.
cp -a "$work/deb-install" "$work/deb-others"
written deb-others
rm "$work/deb-others$t1"
cp "$admin_hwconf" "$work/deb-others$tvdetect_hwconf"
removed deb deb-others
step deb-purge-others deb-others deb DPKG_MAINTSCRIPT_NAME=postrm sh "$scripts/postrm" purge
exits 0
removed deb deb-purge-others
# shellcheck disable=SC2086 # paths, one a word
left_as $base etc/sysconfig etc/sysconfig/hwconf
same "$admin_hwconf" "$tvdetect_hwconf"

# --- the .rpm ---
step rpm-install rpm-unpacked rpm sh "$scripts/rpm-POSTIN" 1
exits 0
enabled yes
updated

cp -a "$work/rpm-install" "$work/rpm-disabled"
find "$work/rpm-disabled/etc/systemd/system" -name '*.wants' -exec rm -r {} +
step rpm-upgrade-disabled rpm-disabled rpm sh "$scripts/rpm-POSTIN" 2
exits 0
enabled no
updated

step rpm-upgrade-fails rpm-install rpm TVCARDS_STATUS=1 sh "$scripts/rpm-POSTIN" 2
exits 0
said "tvcards-write: tvcards update failed (status 1)"
enabled yes

step rpm-posttrans rpm-install rpm sh "$scripts/rpm-POSTTRANS"
exits 0
ran "tvcards adopt --suffix .rpmsave" "tvcards update"
step rpm-posttrans-adopt-fails rpm-install rpm ADOPT_STATUS=1 sh "$scripts/rpm-POSTTRANS"
exits 0
ran "tvcards adopt --suffix .rpmsave" "tvcards update"
said "tvdetect: tvcards adopt failed; the cards added by hand to the tables of 1.0.0 are not taken over"

cp -a "$work/rpm-install" "$work/rpm-by-hand"
written rpm-by-hand
step rpm-erase-units rpm-by-hand rpm sh "$scripts/rpm-PREUN" 0
exits 0
enabled no
called "chkconfig --del tvdetect"
# shellcheck disable=SC2086 # the tables are words
there "$tvdetect_start_script" "$tvdetect_hwconf" $tvdetect_tables "$metrics" "$record"

removed rpm rpm-erase-units
step rpm-erase rpm-erase-units rpm sh "$scripts/rpm-POSTUN" 0
exits 0
# shellcheck disable=SC2086 # paths, one a word
left_as $base etc/recovery "etc/recovery/${t1##*/}"
same "$admin_table" "$t1"

# On the distributions that use rpm, /etc/rc.d and /etc/sysconfig are the
# system's.
cp -a "$work/rpm-install" "$work/rpm-others"
written rpm-others
rm "$work/rpm-others$t1"
cp "$admin_hwconf" "$work/rpm-others$tvdetect_hwconf"
step rpm-erase-units-others rpm-others rpm sh "$scripts/rpm-PREUN" 0
shared="${tvdetect_start_script%/*} ${tvdetect_hwconf%/*}"
# shellcheck disable=SC2086 # paths, one a word
removed rpm rpm-erase-units-others $shared
step rpm-erase-others rpm-erase-units-others rpm \
	OWNERS="${tvdetect_start_script%/*}=chkconfig,tvdetect ${tvdetect_hwconf%/*}=filesystem,tvdetect ${t0%/*}=tvdetect" \
	sh "$scripts/rpm-POSTUN" 0
exits 0
# shellcheck disable=SC2086 # paths, one a word
left_as $base etc/rc.d etc/sysconfig etc/sysconfig/hwconf
same "$admin_hwconf" "$tvdetect_hwconf"
exit $status
