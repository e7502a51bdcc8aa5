#!/bin/sh
# scripts_check.sh DIST_DIR: the init script, its helper, the kernel hook
# and the maintainer scripts parse with sh -n and pass shellcheck. The .rpm's
# scriptlets have no #! line: they are run by /bin/sh.
set -u
dist=$1
status=0
for script in tvdetect.init boot-detect kernel-hook postinst postrm rpm-post rpm-preun rpm-postun; do
	sh -n "$dist/$script" || { echo "$script: sh -n fails"; status=1; }
	shellcheck -s sh "$dist/$script" || { echo "$script: shellcheck fails"; status=1; }
done
exit $status
