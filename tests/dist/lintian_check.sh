#!/bin/sh
# lintian_check.sh BUILD_DIR: builds the .deb from BUILD_DIR and has lintian
# check it. Any error or warning fails; the informational tags are shown.
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" \
	>"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/*.deb)
status=0
lintian --fail-on error,warning --tag-display-limit 0 -I "$deb" >"$work/tags" 2>&1 ||
	status=$?
grep -v '^running with root privileges' "$work/tags" || true
[ "$status" = 0 ] || echo "lintian: status $status on ${deb##*/}"
exit "$status"
