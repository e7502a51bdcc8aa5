#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# maintainer_check.sh DEB RPM: runs the maintainer scripts of the .deb (as
# debhelper wrote them, with our own part on purge) and the scriptlets of the
# .rpm in a private /etc (tests/support/run-in-etc.sh), with
# deb-systemd-helper, deb-systemd-invoke, update-rc.d, invoke-rc.d,
# systemctl, chkconfig and tvcards replaced by commands that only write down
# their arguments, once for each case below: the calls made, and the files
# under /etc afterwards. tvcards update's status 3 (a table kept) is no
# failure; its failure fails the .deb's postinst, so that dpkg says so, and
# is reported by the .rpm's, which cannot stop the transaction. A failure of
# tvcards adopt, on the upgrade from 1.0.0, fails the postinst too, once
# update has made the tables; the .rpm's %posttrans reports it and goes on
# to update. systemctl daemon-reload depends on the host's /run and is
# left out of the calls. No script of either package starts anything.
set -u
here=$(cd "$(dirname "$0")" && pwd)
deb=$1
rpm=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

scripts=$work/scripts
mkdir "$scripts"
dpkg-deb -e "$deb" "$work/control" || exit 1
for s in preinst postinst prerm postrm; do
	[ -f "$work/control/$s" ] && cp "$work/control/$s" "$scripts/$s"
done
for tag in POSTIN PREUN POSTUN POSTTRANS; do
	rpm -qp --qf "%{$tag}\n" "$rpm" 2>/dev/null >"$scripts/rpm-$tag" || exit 1
done
if grep -E 'deb-systemd-invoke|invoke-rc\.d|systemctl.*(start|restart)' "$scripts"/*; then
	echo "a maintainer script starts or restarts a unit"
	exit 1
fi

mkdir "$work/bin"
for tool in deb-systemd-helper deb-systemd-invoke update-rc.d invoke-rc.d systemctl chkconfig; do
	cat >"$work/bin/$tool" <<SH
#!/bin/sh
echo "$tool \$*" >>"\$CALLS"
# was-enabled: as a first installation says it, unless the case says not.
[ "\$*" != "--quiet was-enabled \$3" ] || [ -z "\${DISABLED:-}" ]
SH
	chmod +x "$work/bin/$tool"
done
# tvcards exits as the case says, adopt as ADOPT_STATUS says;
# dpkg-maintscript-helper has the real dpkg's database to work on only in
# the package's life-cycle test.
cat >"$work/bin/tvcards" <<'SH'
#!/bin/sh
echo "tvcards $*" >>"$CALLS"
[ "$1" != adopt ] || exit "${ADOPT_STATUS:-0}"
exit "${TVCARDS_STATUS:-0}"
SH
printf '#!/bin/sh
exit 0
' >"$work/bin/dpkg-maintscript-helper"
chmod +x "$work/bin/tvcards" "$work/bin/dpkg-maintscript-helper"
# Runs the script, then lists what is left under /etc.
cat >"$work/run" <<'SH'
script=$1
shift
sh "$script" "$@"
echo "status $?" >>"$CALLS"
find /etc -mindepth 1 | sort >"$FILES"
SH

mark='# written by tvcards hwconf'
# setup ETC CASE: lays out the case's /etc.
setup() {
	mkdir -p "$1/init.d" "$1/rc.d" "$1/sysconfig"
	printf '#!/bin/sh\n' >"$1/init.d/tvdetect"
	chmod +x "$1/init.d/tvdetect"
	case $2 in
	*-purge | *-erase)
		rm -r "$1/init.d"
		printf '\nmodprobe saa7134\n' >"$1/rc.d/tv.sh"
		printf '%s\n-\nvendorId: 8086\n' "$mark" >"$1/sysconfig/hwconf"
		;;
	esac
	case $2 in
	*-purge | *-erase)
		# One table that tvcards update made, one made by hand.
		mkdir "$1/recovery"
		printf '\001\0\0\0tvcards update: 6.1.0-18-686' >"$1/recovery/bttdata"
		printf '\001\0\0\0made by hand' >"$1/recovery/cx88data"
		;;
	esac
	case $2 in
	*-other-list-*) printf '# another probe\n-\nvendorId: 8086\n' >"$1/sysconfig/hwconf" ;;
	esac
}

u1=tvdetect-hwconf.service
u2=tvdetect.service
status=0
# case | script and arguments | calls, separated by ; | files under /etc
while IFS='|' read -r name args want_calls want_files; do
	dir=$work/$name
	mkdir -p "$dir/etc" "$dir/out"
	setup "$dir/etc" "$name"
	: >"$dir/calls"
	disabled=
	[ "$name" = deb-upgrade-disabled ] && disabled=1
	tvcards_status=0
	adopt_status=0
	case $name in
	*-kept) tvcards_status=3 ;;
	*-adopt-fails) adopt_status=1 ;;
	*-fails) tvcards_status=1 ;;
	esac
	# shellcheck disable=SC2086 # the arguments are words
	set -- $args
	script=$scripts/$1
	shift
	DISABLED=$disabled TVCARDS_STATUS=$tvcards_status ADOPT_STATUS=$adopt_status PATH=$work/bin:$PATH CALLS=$dir/calls FILES=$dir/files \
		sh "$here/../support/run-in-etc.sh" "$dir/etc" "$dir/out" sh "$work/run" "$script" "$@"
	got=$?
	if [ "$got" = 125 ] && [ "$(id -u)" -ne 0 ]; then
		echo "no private mount namespace: skipped"
		exit 77
	fi
	[ "$got" = 0 ] || { echo "$name: run-in-etc.sh failed ($got)"; status=1; continue; }
	got_calls=$(grep -v '^systemctl --system daemon-reload$' "$dir/calls" | paste -s -d';')
	got_files=$(sed 's|^/etc/||' "$dir/files" | paste -s -d' ')
	if [ "$got_calls" != "$want_calls" ] || [ "$got_files" != "$want_files" ]; then
		printf '%s:\n  got calls  %s\n  want calls %s\n' "$name" "$got_calls" "$want_calls"
		printf '  got files  %s\n  want files %s\n' "$got_files" "$want_files"
		status=1
	fi
done <<CASES
deb-install|postinst configure|update-rc.d tvdetect defaults;deb-systemd-helper unmask $u1;deb-systemd-helper --quiet was-enabled $u1;deb-systemd-helper enable $u1;deb-systemd-helper unmask $u2;deb-systemd-helper --quiet was-enabled $u2;deb-systemd-helper enable $u2;tvcards update;status 0|init.d init.d/tvdetect rc.d sysconfig
deb-upgrade-disabled|postinst configure 1.0.0|update-rc.d tvdetect defaults;deb-systemd-helper unmask $u1;deb-systemd-helper --quiet was-enabled $u1;deb-systemd-helper update-state $u1;deb-systemd-helper unmask $u2;deb-systemd-helper --quiet was-enabled $u2;deb-systemd-helper update-state $u2;tvcards adopt;tvcards update;status 0|init.d init.d/tvdetect rc.d sysconfig
deb-upgrade-adopt-fails|postinst configure 1.0.0|update-rc.d tvdetect defaults;deb-systemd-helper unmask $u1;deb-systemd-helper --quiet was-enabled $u1;deb-systemd-helper enable $u1;deb-systemd-helper unmask $u2;deb-systemd-helper --quiet was-enabled $u2;deb-systemd-helper enable $u2;tvcards adopt;tvcards update;status 1|init.d init.d/tvdetect rc.d sysconfig
deb-upgrade-since|postinst configure 1.1.0|update-rc.d tvdetect defaults;deb-systemd-helper unmask $u1;deb-systemd-helper --quiet was-enabled $u1;deb-systemd-helper enable $u1;deb-systemd-helper unmask $u2;deb-systemd-helper --quiet was-enabled $u2;deb-systemd-helper enable $u2;tvcards update;status 0|init.d init.d/tvdetect rc.d sysconfig
deb-triggered|postinst triggered /usr/share/misc/pci.ids|tvcards update;status 0|init.d init.d/tvdetect rc.d sysconfig
deb-triggered-kept|postinst triggered /usr/share/misc/pci.ids|tvcards update;status 0|init.d init.d/tvdetect rc.d sysconfig
deb-triggered-fails|postinst triggered /usr/share/misc/pci.ids|tvcards update;status 1|init.d init.d/tvdetect rc.d sysconfig
deb-remove|postrm remove|status 0|init.d init.d/tvdetect rc.d sysconfig
deb-purge|postrm purge|update-rc.d tvdetect remove;deb-systemd-helper purge $u1 $u2;status 0|recovery recovery/cx88data
deb-other-list-purge|postrm purge|update-rc.d tvdetect remove;deb-systemd-helper purge $u1 $u2;status 0|recovery recovery/cx88data sysconfig sysconfig/hwconf
rpm-install|rpm-POSTIN 1|systemctl --no-reload enable $u1 $u2;tvcards update;status 0|init.d init.d/tvdetect rc.d sysconfig
rpm-upgrade|rpm-POSTIN 2|tvcards update;status 0|init.d init.d/tvdetect rc.d sysconfig
rpm-upgrade-fails|rpm-POSTIN 2|tvcards update;status 0|init.d init.d/tvdetect rc.d sysconfig
rpm-posttrans|rpm-POSTTRANS|tvcards adopt --suffix .rpmsave;tvcards update;status 0|init.d init.d/tvdetect rc.d sysconfig
rpm-posttrans-adopt-fails|rpm-POSTTRANS|tvcards adopt --suffix .rpmsave;tvcards update;status 0|init.d init.d/tvdetect rc.d sysconfig
rpm-erase-units|rpm-PREUN 0|systemctl --no-reload disable $u1 $u2;chkconfig --del tvdetect;status 0|init.d init.d/tvdetect rc.d sysconfig
rpm-erase|rpm-POSTUN 0|status 0|rc.d recovery recovery/cx88data sysconfig
rpm-other-list-erase|rpm-POSTUN 0|status 0|rc.d recovery recovery/cx88data sysconfig sysconfig/hwconf
CASES
exit $status
