#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# release.sh [--key KEY] [--out DIR] VERSION: cuts the upstream release
# VERSION from the tag vVERSION, which must be the commit checked out, in a
# tree without changes: tvdetect-VERSION.tar.xz, the tagged tree under
# tvdetect-VERSION/, and its detached, ASCII-armoured OpenPGP signature
# tvdetect-VERSION.tar.xz.asc, made by gpg with KEY (default: gpg's default
# key; GNUPGHOME says where the keys are), which must verify (gpgv) with the
# key in the tagged tree's debian/upstream/signing-key.asc, as uscan
# verifies it: otherwise nothing is written, and both keys' fingerprints
# are named. Writes both into DIR (default $TVDETECT_OUT/release), readable
# by all, and prints their paths. The tarball is the same, byte for byte,
# from any clone, on any day, under any umask and git configuration: its
# files are the tag's, dated by its commit, with the bytes and modes git
# records. doc/packaging.md says how a release is cut.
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
need_cmds git gpg gpgv xz dpkg-parsechangelog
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

# The key that uscan and anyone after it verify the release with: the one
# in the tagged tree, not the signer's own keyring.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git -C "$top" show "$tag:debian/upstream/signing-key.asc" >"$work/key.asc" 2>/dev/null ||
	die "the tree at $tag has no debian/upstream/signing-key.asc"
gpg --batch --quiet --dearmor <"$work/key.asc" >"$work/keyring.gpg" ||
	die "debian/upstream/signing-key.asc at $tag holds no OpenPGP key"
tree_fprs=$(gpg --batch --with-colons --import-options show-only --import <"$work/key.asc" 2>/dev/null |
	awk -F: '$1 == "pub" { want = 1 } $1 == "fpr" && want { print $10; want = 0 }' | paste -s -d' ')
[ -n "$tree_fprs" ] || die "debian/upstream/signing-key.asc at $tag holds no OpenPGP key"

mkdir -p "$dest"
tarball=$dest/tvdetect-$version.tar.xz
release_tarball "$commit" "$version" "$tarball" || die "git archive of $tag failed"
rm -f "$tarball.asc" "$tarball.asc.part"
gpg --batch --quiet --armor --detach-sign ${key:+--local-user "$key"} \
	--output "$tarball.asc.part" "$tarball" || die "gpg could not sign $tarball"
chmod 0644 "$tarball.asc.part"
# Whose signature it is, as the signer's gpg sees it: the primary key's
# fingerprint.
signer=$(gpg --batch --status-fd 1 --verify "$tarball.asc.part" "$tarball" 2>/dev/null |
	awk '$2 == "VALIDSIG" { print $NF }')
if ! gpgv --keyring "$work/keyring.gpg" "$tarball.asc.part" "$tarball" >"$work/gpgv.log" 2>&1; then
	rm -f "$tarball" "$tarball.asc.part"
	case " $tree_fprs " in
	*" $signer "*) die "the signature does not verify with debian/upstream/signing-key.asc at $tag: $(cat "$work/gpgv.log")" ;;
	esac
	die "the release is signed by ${signer:-an unknown key}, not by the key in debian/upstream/signing-key.asc at $tag ($tree_fprs): uscan would refuse it. Where the tree holds the project's key whose private half is gone (doc/packaging.md, The upstream release), make a new key, put its public half in debian/upstream/signing-key.asc and its fingerprint in doc/packaging.md in one commit, tag that commit and cut the release from it with --key and the new key."
fi
mv -f "$tarball.asc.part" "$tarball.asc"
printf '%s\n' "$tarball" "$tarball.asc"
