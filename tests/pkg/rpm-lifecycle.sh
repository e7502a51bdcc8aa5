#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh (through system.sh)
# rpm-lifecycle.sh ROOT.tar OLD.rpm TVDETECT.rpm DIR: the .rpm's life with
# a real rpm, Debian's, in a fresh Debian system (ROOT.tar, with rpm) whose
# rpm database starts empty, so every dependency is waived (--nodeps):
#   tvdetect installed: the tables, from the shipped aliases;
#   a kernel's package (made here with rpmbuild: an alias list that binds
#   one saa7134 chip the shipped list does not, and misses one it has, and
#   modules.order) installed: its file trigger makes the tables from it;
#   the kernel erased: the tables are the shipped aliases' again;
#   tvdetect erased: the system's files are those it had before (the
#   directories it shares with the system's packages kept, those only it
#   owns gone).
#   1.0.0 (OLD.rpm, whose tables were configuration files) installed, one
#   of its tables changed by hand, upgraded: the board added by hand is
#   still routed, from the administrator's listing; erased: the changed
#   table, saved as NAME.rpmsave, and the listing stay.
# Prints each step and exits 1 at the first that fails; rpm's output is in
# DIR/rpm.log.
set -euo pipefail

roottar=$1
old=$2
pkg=$3
dir=$4
root=$dir/root
kver=9.9.9-1.x86_64

fail() {
	printf 'rpm-lifecycle.sh: %s\n' "$*" >&2
	exit 1
}

# shellcheck source=tests/pkg/system.sh
. "$(dirname "$0")/system.sh"

rm -rf "$root" "$dir/rpm.log"
mkdir -p "$root"
tar -xpf "$roottar" -C "$root"

rpm_run() {
	echo "== rpm $*" >>"$dir/rpm.log"
	in_root "$root" rpm "$@" >>"$dir/rpm.log" 2>&1 ||
		{ tail -n 30 "$dir/rpm.log" >&2; fail "rpm $* failed"; }
}
# The system's files, each with its type and mode, but for rpm's database.
files() {
	(cd "$root" && find . -xdev ! -path ./proc/\* ! -path ./var/lib/rpm ! -path ./var/lib/rpm/\* \
		-printf '%y %m %p\n' | LC_ALL=C sort)
}

# The kernel's package, as a distribution's kernel package holds these
# files (its modules left out).
mkdir -p "$root/tmp/kernel"
cat >"$root/tmp/kernel/modules.alias" <<'ALIASES'
# Aliases written by depmod
alias pci:v0000109Ed0000036Esv*sd*bc*sc*i* bttv
alias pci:v000014F1d00008800sv*sd*bc*sc*i* cx8800
alias pci:v00001131d00007133sv*sd*bc*sc*i* saa7134
alias pci:v00001131d00007199sv*sd*bc*sc*i* saa7134
ALIASES
printf '%s\n' kernel/drivers/media/pci/bt8xx/bttv.ko kernel/drivers/media/pci/cx88/cx8800.ko \
	kernel/drivers/media/pci/saa7134/saa7134.ko >"$root/tmp/kernel/modules.order"
cat >"$root/tmp/kernel/kernel.spec" <<SPEC
Name: kernel-aliases
Version: 9.9.9
Release: 1
Summary: the alias list of a kernel
License: GPL-2.0-only
BuildArch: x86_64
%description
The alias list and module order of kernel $kver, for a test.
%install
mkdir -p %{buildroot}/lib/modules/$kver
cp /tmp/kernel/modules.alias /tmp/kernel/modules.order %{buildroot}/lib/modules/$kver/
%files
%dir /lib/modules/$kver
/lib/modules/$kver/modules.alias
/lib/modules/$kver/modules.order
SPEC
in_root "$root" rpmbuild --quiet --define '_topdir /tmp/kernel/build' -bb /tmp/kernel/kernel.spec \
	>"$dir/rpmbuild.log" 2>&1 || { cat "$dir/rpmbuild.log" >&2; fail "rpmbuild of the kernel's package failed"; }
kernel=$(cd "$root" && echo tmp/kernel/build/RPMS/x86_64/kernel-aliases-*.rpm)
[ -f "$root/$kernel" ] || fail "rpmbuild made no kernel package"
cp "$pkg" "$root/tmp/tvdetect.rpm"
cp "$old" "$root/tmp/old.rpm"
# Every system has the directory of the kernels' modules.
mkdir -p "$root/lib/modules"
rpm_run --initdb

# The directories that the package shares with the system, and the system
# has already: on an RPM-based system a package of its own owns them, so
# that the erase keeps them. Here dpkg's packages do, which rpm does not
# know of: a package of the system's owns them in rpm's database too.
shared=$(rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$pkg" 2>/dev/null | awk '$1 ~ /^d/ { print $2 }' |
	while read -r d; do [ ! -d "$root$d" ] || echo "$d"; done)
[ -n "$shared" ] || fail "the package shares no directory with the system: ${pkg##*/} unreadable?"
mapfile -t shared <<<"$shared"
mkdir -p "$root/tmp/system"
cat >"$root/tmp/system/system.spec" <<SPEC
Name: system-directories
Version: 1
Release: 1
Summary: directories of the system
License: none
BuildArch: noarch
%description
Directories that packages of the system own.
%install
$(printf 'mkdir -p %%{buildroot}%s\n' "${shared[@]}")
%files
$(printf '%%dir %s\n' "${shared[@]}")
SPEC
in_root "$root" rpmbuild --quiet --define '_topdir /tmp/system/build' -bb /tmp/system/system.spec \
	>>"$dir/rpmbuild.log" 2>&1 || { cat "$dir/rpmbuild.log" >&2; fail "rpmbuild of the system's package failed"; }
rpm_run -i --nodeps --justdb /tmp/system/build/RPMS/noarch/system-directories-1-1.noarch.rpm
files >"$dir/files.before"

say "install ${pkg##*/}"
rpm_run -i --nodeps /tmp/tvdetect.rpm
made_from "shipped aliases"
routed 1131 7133 saa7134
routed 1131 7134 saa7134
routed 1131 7199 none

say "install kernel $kver's package"
rpm_run -i --nodeps "/$kernel"
made_from "$kver"
routed 1131 7133 saa7134
routed 1131 7134 none
routed 1131 7199 saa7134
routed 14f1 8800 cx8800

say "erase kernel $kver's package"
rpm_run -e kernel-aliases
[ ! -e "$root/lib/modules/$kver" ] || fail "rpm -e left /lib/modules/$kver"
made_from "shipped aliases"
routed 1131 7134 saa7134
routed 1131 7199 none

say "erase tvdetect"
# The hardware list is the test's, not the package's.
rm "$root${tvdetect_hwconf}"
rpm_run -e tvdetect
files >"$dir/files.after"
diff -u "$dir/files.before" "$dir/files.after" >"$dir/files.diff" ||
	{ cat "$dir/files.diff" >&2; fail "the system's files after tvdetect's erase are not those before it"; }

say "install ${old##*/}"
rpm_run -i --nodeps /tmp/old.rpm
# A board of the administrator's, added to the binary table as 1.0.0's
# manual said: dump, one line more, build.
{
	in_root "$root" tvcards dump "${tvdetect_family1_path}"
	echo '1234:5678 * "a board added by hand"'
} >"$root/tmp/cx88.list"
in_root "$root" tvcards build /tmp/cx88.list -o "${tvdetect_family1_path}" >/dev/null
routed 1234 5678 cx8800
say "upgrade to ${pkg##*/}"
rpm_run -U --nodeps /tmp/tvdetect.rpm
made_from "shipped aliases"
routed 1234 5678 cx8800
routed 14f1 8800 cx8800
[ -f "$root${tvdetect_family1_path}.rpmsave" ] || fail "the upgrade saved no ${tvdetect_family1_table}.rpmsave"
grep -q '^1234:5678 ' "$root${tvdetect_listing_dir}/${tvdetect_family1_table}.list" ||
	fail "the board added by hand is not in ${tvdetect_listing_dir}/${tvdetect_family1_table}.list"
# adopt made the directory here; the package holds it all the same.
[ "$(in_root "$root" rpm -qf --qf '%{NAME}\n' "${tvdetect_listing_dir}" 2>/dev/null)" = tvdetect ] ||
	fail "the package does not hold ${tvdetect_listing_dir}"
say "erase tvdetect"
rm "$root${tvdetect_hwconf}"
rpm_run -e tvdetect
kept=$(cd "$root/etc" && find recovery tvdetect -type f | LC_ALL=C sort | paste -sd' ')
[ "$kept" = "recovery/${tvdetect_family1_table}.rpmsave tvdetect/${tvdetect_family1_table}.list" ] ||
	fail "the erase after the upgrade left $kept, not the administrator's two files"
say "done"
