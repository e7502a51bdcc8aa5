#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# release.sh [--key KEY] [--out DIR] VERSION: cuts the upstream release
# VERSION from the tag vVERSION, which must be the commit checked out, in a
# tree without changes: tvdetect-VERSION.tar.xz, the tagged tree under
# tvdetect-VERSION/, and its detached, ASCII-armoured OpenPGP signature
# tvdetect-VERSION.tar.xz.asc, made by gpg with KEY (default: gpg's default
# key; GNUPGHOME says where the keys are). Writes both into DIR (default
# $TVDETECT_OUT/release) and prints their paths. The tarball is the same,
# byte for byte, from any clone, on any day, under any umask: its files are
# the tag's, dated by its commit, with the modes git records. doc/packaging.md
# says how a release is cut.
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"

key=
dest=${TVDETECT_OUT:-$top/out}/release
while [ $# -gt 0 ]; do
	case $1 in
	--key)
		[ $# -ge 2 ] || die "--key needs a key"
		key=$2
		shift 2
		;;
	--out)
		[ $# -ge 2 ] || die "--out needs a directory"
		dest=$2
		shift 2
		;;
	-*) die "unknown option: $1" ;;
	*) break ;;
	esac
done
[ $# -eq 1 ] || die "usage: release.sh [--key KEY] [--out DIR] VERSION"
version=$1
[[ $version =~ ^[0-9]+(\.[0-9]+)+$ ]] || die "not a release version: $version"
need_cmds git gpg xz dpkg-parsechangelog
tag=v$version

[ -z "$(git -C "$top" status --porcelain --untracked-files=normal)" ] ||
	die "the tree has changes: commit them, then tag the commit $tag"
commit=$(git -C "$top" rev-parse -q --verify "refs/tags/$tag^{commit}") ||
	die "no tag $tag"
[ "$(git -C "$top" rev-parse HEAD)" = "$commit" ] ||
	die "the tag $tag is not the commit checked out"
# The newest changelog entry is of this release (its Debian revision
# aside).
upstream=$(git -C "$top" show "$tag:debian/changelog" | dpkg-parsechangelog -l - -SVersion)
upstream=${upstream#*:}
upstream=${upstream%-*}
[ "$upstream" = "$version" ] ||
	die "debian/changelog at $tag is of version $upstream, not $version"

mkdir -p "$dest"
tarball=$dest/tvdetect-$version.tar.xz
# git archive writes the same tar for the same commit; its umask is fixed
# here, not taken from git's configuration, and xz works in one thread,
# whose output does not depend on the machine.
git -C "$top" -c tar.umask=0022 archive --format=tar --prefix="tvdetect-$version/" "$tag" |
	xz -T1 -6 -c >"$tarball.part"
mv "$tarball.part" "$tarball"
rm -f "$tarball.asc"
gpg --batch --quiet --armor --detach-sign ${key:+--local-user "$key"} \
	--output "$tarball.asc" "$tarball" || die "gpg could not sign $tarball"
gpg --batch --quiet --verify "$tarball.asc" "$tarball" 2>/dev/null ||
	die "the signature $tarball.asc does not verify"
printf '%s\n' "$tarball" "$tarball.asc"
