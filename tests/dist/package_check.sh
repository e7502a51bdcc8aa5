#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# package_check.sh DEB RPM: checks that a suite's .deb and the .rpm of its
# architecture (scripts/packages.sh: the .rpm is built once, by rpmbuild in
# bookworm's root, and its paths are those of both suites' .debs, the units
# in /usr/lib/systemd/system) each hold exactly the programs, their man pages, the
# boot integration and the documentation, the same files in both and the
# same bytes but for the programs (each packaging strips them its own
# way), the .deb's kernel hooks (none in the .rpm), and no card table (tvcards update makes them); each
# one's documentation (the .deb's copyright file and changelog, the .rpm's
# licence files and the changelog of its releases in its header); the
# files under /etc as configuration files of the .deb and none of the .rpm;
# the directories the boot and tvcards update write into; nothing under
# /lib, /bin or /sbin; the maintainer scripts, with the .deb's trigger on
# pci.ids and the .rpm's on the kernels' modules.
set -eu
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/../..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
deb=$1
rpm=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# mode and path of every file
cat >"$work/want" <<LIST
-rwxr-xr-x /etc/init.d/tvdetect
-rwxr-xr-x /usr/bin/tvcards
-rw-r--r-- /usr/share/doc/tvdetect/check.schema.json
-rw-r--r-- /usr/share/doc/tvdetect/dump.schema.json
-rw-r--r-- /usr/share/doc/tvdetect/update-plan.schema.json
-rw-r--r-- /usr/lib/systemd/system/${tvdetect_hwconf_unit}
-rw-r--r-- /usr/lib/systemd/system/${tvdetect_metrics_unit}
-rw-r--r-- /usr/lib/systemd/system/${tvdetect_metrics_timer}
-rw-r--r-- /usr/lib/systemd/system/${tvdetect_unit}
-rwxr-xr-x ${tvdetect_helper_dir}/boot-detect
-rwxr-xr-x ${tvdetect_helper_dir}/status-metrics
-rwxr-xr-x ${tvdetect_helper_dir}/tvcards-write
-rwxr-xr-x /usr/sbin/tvdetect
-rw-r--r-- /usr/share/bash-completion/completions/tvcards
-rw-r--r-- /usr/share/doc/tvdetect/examples/tvdetect.rules.yml
-rw-r--r-- /usr/share/doc/tvdetect/status.schema.json
-rw-r--r-- /usr/share/man/man1/tvcards.1.gz
-rw-r--r-- /usr/share/man/man8/tvdetect.8.gz
-rw-r--r-- /usr/share/tvdetect/modules.alias
LIST
# The documentation, each packaging's own way: debhelper's copyright file
# and changelog; rpm's licence files, the changelog in the header. The
# .deb's cron entry writes the metrics on systems without systemd, and its
# kernel hooks make the tables again as Debian's kernel packages come and
# go (the .rpm's file triggers do that).
cat - "$work/want" >"$work/want.deb.all" <<LIST
-rw-r--r-- /etc/cron.d/tvdetect
-rwxr-xr-x /etc/kernel/postinst.d/tvdetect
-rwxr-xr-x /etc/kernel/postrm.d/tvdetect
-rw-r--r-- /usr/share/doc/tvdetect/README.md.gz
-rw-r--r-- /usr/share/doc/tvdetect/changelog.Debian.gz
-rw-r--r-- /usr/share/doc/tvdetect/copyright
LIST
cat - "$work/want" >"$work/want.rpm.all" <<LIST
-rw-r--r-- /usr/share/doc/tvdetect/COPYING
-rw-r--r-- /usr/share/doc/tvdetect/README.md
-rw-r--r-- /usr/share/doc/tvdetect/copyright
LIST
for kind in deb rpm; do
	sort -k2 "$work/want.$kind.all" >"$work/want.$kind"
done
awk '$2 ~ /^\/etc\// { print $2 }' "$work/want.deb.all" | sort >"$work/want.deb.conf"
# The .rpm keeps its init script as a program of the package.
: >"$work/want.rpm.conf"
# The boot's directories, and the one of the administrator's listings that
# the documentation has them append to.
printf '%s\n' "${tvdetect_start_script_dir}" "${tvdetect_table_dir}" "${tvdetect_hwconf_dir}" \
	"${tvdetect_listing_dir}" >"$work/want.dirs"

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $1, $6 }' |
	sort -k2 >"$work/deb"
rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" 2>/dev/null |
	awk '$1 !~ /^d/' | sort -k2 >"$work/rpm"
dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles | sort >"$work/deb.conf"
rpm -qpc "$rpm" 2>/dev/null | sort >"$work/rpm.conf"
dpkg-deb -c "$deb" | awk '$1 ~ /^d/ { sub(/^\./, "", $6); sub(/\/$/, "", $6); print $6 }' |
	grep -x -F -f "$work/want.dirs" >"$work/deb.dirs" || true
rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" 2>/dev/null |
	awk '$1 ~ /^d/ { print $2 }' | grep -x -F -f "$work/want.dirs" >"$work/rpm.dirs" || true

status=0
# Since the /usr merge /lib, /bin and /sbin are the system's aliases of the
# directories under /usr: nothing of a package goes there, not even a
# directory.
dpkg-deb -c "$deb" | awk '{ sub(/^\./, "", $6); print $6 }' >"$work/deb.all"
rpm -qpl "$rpm" 2>/dev/null >"$work/rpm.all"
for kind in deb rpm; do
	if grep -E '^/(lib|bin|sbin)(/|$)' "$work/$kind.all"; then
		echo "the $kind package installs the above under an aliased directory"
		status=1
	fi
done
for kind in deb rpm; do
	diff -u "$work/want.$kind" "$work/$kind" ||
		{ echo "the $kind package does not hold exactly the expected files"; status=1; }
	diff -u "$work/want.$kind.conf" "$work/$kind.conf" ||
		{ echo "the $kind package does not mark exactly the expected files as configuration"; status=1; }
	diff -u "$work/want.dirs" "$work/$kind.dirs" ||
		{ echo "the $kind package lacks a directory that the boot or the administrator writes into"; status=1; }
done
dpkg-deb --ctrl-tarfile "$deb" | tar -tvf - ./postinst ./postrm >"$work/scripts" 2>/dev/null || true
[ "$(grep -c '^-rwxr-xr-x' "$work/scripts")" = 2 ] ||
	{ echo "the deb has no executable postinst and postrm"; status=1; }
dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./triggers 2>/dev/null |
	grep -qx 'interest-noawait /usr/share/misc/pci.ids' ||
	{ echo "the deb has no trigger on pci.ids"; status=1; }
rpm -qp --filetriggers "$rpm" 2>/dev/null >"$work/rpm.triggers"
for t in 'transfiletriggerin.*/lib/modules' 'transfiletriggerin.*/usr/share/misc/pci.ids' \
	'transfiletriggerpostun.*/lib/modules'; do
	grep -q "$t" "$work/rpm.triggers" || { echo "the rpm has no $t"; status=1; }
done
for scriptlet in postinstall preuninstall postuninstall; do
	rpm -qp --scripts "$rpm" 2>/dev/null | grep -q "^$scriptlet scriptlet" ||
		{ echo "the rpm has no $scriptlet scriptlet"; status=1; }
done
mkdir "$work/deb.root" "$work/rpm.root"
dpkg-deb -x "$deb" "$work/deb.root"
rpm2cpio "$rpm" | (cd "$work/rpm.root" && cpio -idm --quiet)
while read -r _ f _; do
	case $f in /usr/bin/* | /usr/sbin/*) continue ;; esac
	cmp -s "$work/deb.root$f" "$work/rpm.root$f" ||
		{ echo "$f differs between the deb and the rpm"; status=1; }
done <"$work/want"
cmp -s "$work/deb.root/usr/share/doc/tvdetect/copyright" \
	"$work/rpm.root/usr/share/doc/tvdetect/copyright" ||
	{ echo "the deb and the rpm have different copyright files"; status=1; }
rpm -qpL "$rpm" 2>/dev/null | sort >"$work/rpm.licenses"
printf '%s\n' /usr/share/doc/tvdetect/COPYING /usr/share/doc/tvdetect/copyright |
	diff -u - "$work/rpm.licenses" ||
	{ echo "the rpm does not mark exactly its licence files as such"; status=1; }
# The rpm's changelog starts with its own version's entry
# (tests/dist/changelog_check.sh checks what the entries say).
newest=$(rpm -qp --changelog "$rpm" 2>/dev/null | sed -n '1s/^\* .* - //p')
[ "$newest" = "$(rpm -qp --qf '%{VERSION}-%{RELEASE}' "$rpm" 2>/dev/null)" ] ||
	{ echo "the rpm's newest changelog entry is not of its version: $newest"; status=1; }
dpkg-deb -f "$deb" Package | grep -qx tvdetect ||
	{ echo "the deb is not named tvdetect"; status=1; }
exit $status
