#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# release_check.sh: scripts/release.sh and debian/watch, on a copy of the
# tree committed and tagged v1.0.9 and v1.1.0 (the changelog's version),
# with a throw-away key in a GNUPGHOME of its own, the copy's
# debian/upstream/signing-key.asc:
# - release.sh refuses a tree with changes, an untagged commit, and a tag
#   whose changelog is of another version;
# - the tarball is the same, byte for byte, from another clone at another
#   path, under umask 077 (both files still 0644) and another time zone, a
#   year later (faketime), and where git's configuration has
#   core.autocrlf = true;
#   it holds the tagged tree under tvdetect-VERSION/ and its signature
#   verifies with the public key alone (gpgv);
# - the snapshot that scripts/packages.sh makes between releases is the
#   same under umask 022 and 002, with group-writable files, holds the new
#   files git does not ignore, and writes nothing into the tree's store;
# - signed with a key that the tree's debian/upstream/signing-key.asc does
#   not hold, release.sh refuses, names both fingerprints and says that the
#   private half of the tree's key is gone;
# - uscan, with debian/watch pointed at an HTTP server on 127.0.0.1 that
#   serves both releases, takes 1.1.0, verifies it against
#   debian/upstream/signing-key.asc (here the throw-away key) and leaves
#   tvdetect_1.1.0.orig.tar.xz; once 1.1.0's tarball on the server is
#   replaced by other bytes, uscan refuses it.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
for c in git gpg gpgv xz uscan faketime python3 dpkg-parsechangelog; do
	command -v "$c" >/dev/null || { echo "release_check.sh: no $c on PATH"; exit 1; }
done
work=$(mktemp -d)
server=
cleanup() {
	[ -z "$server" ] || kill "$server" 2>/dev/null
	rm -rf "$work"
}
trap cleanup EXIT
fail() {
	echo "release_check.sh: $*"
	exit 1
}
export GNUPGHOME="$work/gnupg"
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-generate-key \
	'tvdetect test release key <test@example.invalid>' ed25519 sign never 2>/dev/null ||
	fail "gpg could not make a key"
gpg --batch --armor --export >"$work/key.asc"

# The tree as git knows it (tracked, or new and not ignored), committed.
repo=$work/a/tvdetect
mkdir -p "$repo"
(cd "$top" && git ls-files -z --cached --others --exclude-standard | tr '\0' '\n' |
	while IFS= read -r f; do [ ! -e "$f" ] || printf '%s\n' "$f"; done |
	cpio -pdm --quiet "$repo") || fail "could not copy the tree"
# Its release key the throw-away one, whose private half is here.
cp "$work/key.asc" "$repo/debian/upstream/signing-key.asc"
g() { git -C "$repo" -c user.name=t -c user.email=t@example.invalid "$@"; }
{ g init -q && g add -A && g commit -q -m tree; } || fail "could not commit the copy"
version=$(dpkg-parsechangelog -l "$repo/debian/changelog" -SVersion)
version=${version%-*}

out=$work/out
release() { bash "$1/scripts/release.sh" --out "$2" "$version"; }
# Refusals: no tag; a tag whose changelog is of another version; changes.
release "$repo" "$out/x" >"$work/log" 2>&1 && fail "release.sh cut an untagged commit"
grep -q "no tag v$version" "$work/log" || fail "untagged: $(cat "$work/log")"
sed -i '1s/(\([^)]*\))/(0.0.1)/' "$repo/debian/changelog"
g commit -q -a -m other && g tag "v$version"
release "$repo" "$out/x" >"$work/log" 2>&1 && fail "release.sh cut a release of another changelog version"
grep -q "is of version 0.0.1, not $version" "$work/log" || fail "changelog: $(cat "$work/log")"
g tag -d "v$version" >/dev/null && g reset -q --hard HEAD~1
g tag v1.0.9 HEAD
echo change >>"$repo/README.md"
g commit -q -a -m "one more change"
g tag "v$version"
echo stray >"$repo/stray"
release "$repo" "$out/x" >"$work/log" 2>&1 && fail "release.sh cut a tree with changes"
grep -q "the tree has changes" "$work/log" || fail "changes: $(cat "$work/log")"
rm "$repo/stray"

# The release, twice: the second from a clone elsewhere, later.
release "$repo" "$out/1" >"$work/log" 2>&1 || fail "release.sh failed: $(cat "$work/log")"
tarball=$out/1/tvdetect-$version.tar.xz
[ "$(cat "$work/log")" = "$tarball
$tarball.asc" ] || fail "release.sh printed: $(cat "$work/log")"
{ git clone -q "$repo" "$work/b/elsewhere/copy" && git -C "$work/b/elsewhere/copy" checkout -q "v$version"; } ||
	fail "could not clone"
(umask 077 && TZ=Pacific/Kiritimati faketime -f +365d \
	bash "$work/b/elsewhere/copy/scripts/release.sh" --out "$out/2" "$version") >"$work/log" 2>&1 ||
	fail "release.sh in the clone failed: $(cat "$work/log")"
cmp -s "$tarball" "$out/2/tvdetect-$version.tar.xz" ||
	fail "the tarballs of two clones differ"
for f in "$out/2/tvdetect-$version.tar.xz" "$out/2/tvdetect-$version.tar.xz.asc"; do
	[ "$(stat -c %a "$f")" = 644 ] || fail "under umask 077, ${f##*/} is of mode $(stat -c %a "$f"), not 644"
done
# A releaser whose git turns line ends into CRLF (core.autocrlf in their
# ~/.gitconfig), which plain git archive follows: the same tarball.
mkdir -p "$work/crlf-home"
printf '[core]\n\tautocrlf = true\n\teol = crlf\n' >"$work/crlf-home/.gitconfig"
HOME=$work/crlf-home git -C "$repo" archive --format=tar "v$version" scripts/release.sh |
	tar -xOf - | head -n 1 | grep -q "$(printf '\r')\$" ||
	fail "git archive with core.autocrlf writes no CRLF line ends: the case tries nothing"
(HOME=$work/crlf-home bash "$repo/scripts/release.sh" --out "$out/3" "$version") >"$work/log" 2>&1 ||
	fail "release.sh with core.autocrlf failed: $(cat "$work/log")"
cmp -s "$tarball" "$out/3/tvdetect-$version.tar.xz" ||
	fail "with core.autocrlf = true, the tarball differs"
# The snapshot of a tree between releases (scripts/packages.sh): the same
# bytes whatever the umask and the working tree's modes, with the files git
# does not know yet but does not ignore, and nothing written to the tree's
# own store of objects.
snapshot() {
	(umask "$1" && bash -c '. "$0/scripts/lib.sh" && snapshot_tarball "$1" 1766289600 "$2"' \
		"$repo" "$version" "$2") || fail "snapshot_tarball failed under umask $1"
}
echo new >"$repo/new-file"
objects=$(g count-objects -v)
snapshot 022 "$work/snapshot-022.tar.xz"
chmod g+w "$repo/README.md" "$repo/new-file"
snapshot 002 "$work/snapshot-002.tar.xz"
chmod g-w "$repo/README.md"
cmp -s "$work/snapshot-022.tar.xz" "$work/snapshot-002.tar.xz" ||
	fail "the snapshots under umask 022 and 002 differ"
[ "$(stat -c %a "$work/snapshot-002.tar.xz")" = 644 ] || fail "the snapshot under umask 002 is not of mode 644"
tar -tvJf "$work/snapshot-002.tar.xz" | grep -q "^-rw-r--r-- .* tvdetect-$version/new-file\$" ||
	fail "the snapshot does not hold the new file, of mode 0644"
[ "$(g count-objects -v)" = "$objects" ] || fail "the snapshot wrote objects into the tree's store"
rm "$repo/new-file"

# Another key than the tree's: refused, both fingerprints named, nothing
# left behind.
gpg --batch --quiet --passphrase '' --quick-generate-key \
	'another key <other@example.invalid>' ed25519 sign never 2>/dev/null ||
	fail "gpg could not make the other key"
fpr() { gpg --batch --with-colons --fingerprint "$1" 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'; }
tree_fpr=$(fpr test@example.invalid)
other_fpr=$(fpr other@example.invalid)
bash "$repo/scripts/release.sh" --key other@example.invalid --out "$out/4" "$version" >"$work/log" 2>&1 &&
	fail "release.sh cut a release signed by a key the tree does not hold"
{ grep -q "$other_fpr" "$work/log" && grep -q "$tree_fpr" "$work/log"; } ||
	fail "release.sh refused another key without naming both fingerprints: $(cat "$work/log")"
grep -q "private half" "$work/log" ||
	fail "release.sh refused another key without saying that the tree's private half is gone: $(cat "$work/log")"
[ -z "$(ls -A "$out/4" 2>/dev/null)" ] || fail "release.sh refused, but left $(ls "$out/4")"
tar -tJf "$tarball" | grep -qx "tvdetect-$version/debian/changelog" ||
	fail "the tarball holds no tvdetect-$version/debian/changelog"
! tar -tJf "$tarball" | grep -qv "^tvdetect-$version/" ||
	fail "the tarball holds files outside tvdetect-$version/"
{ tar -xJf "$tarball" -C "$work" && tail -n 1 "$work/tvdetect-$version/README.md" | grep -qx change; } ||
	fail "the tarball is not of the tagged commit"
gpg --batch --dearmor <"$work/key.asc" >"$work/key.gpg"
gpgv --keyring "$work/key.gpg" "$tarball.asc" "$tarball" 2>/dev/null ||
	fail "the signature does not verify with the public key"

# The server: 1.0.9 and 1.1.0, each with its signature.
www=$work/www
mkdir "$www"
g checkout -q v1.0.9
sed -i "1s/(\\([^)]*\\))/(1.0.9-1)/" "$repo/debian/changelog"
g commit -q -a -m 1.0.9 && g tag -f v1.0.9 >/dev/null
bash "$repo/scripts/release.sh" --out "$www" 1.0.9 >/dev/null 2>"$work/log" ||
	fail "release.sh 1.0.9 failed: $(cat "$work/log")"
cp "$tarball" "$tarball.asc" "$www/"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
timeout 120 python3 -m http.server --bind 127.0.0.1 --directory "$www" "$port" >"$work/server.log" 2>&1 &
server=$!
i=0
until python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null; do
	i=$((i + 1))
	[ "$i" -lt 50 ] || fail "the HTTP server did not answer"
	sleep 0.1
done

# The package: the tree's debian/, its watch pointed at the server, its
# signing key the throw-away one.
pkg=$work/pkg/tvdetect-$version
mkdir -p "$pkg"
cp -a "$top/debian" "$pkg/"
sed -i "s|https://[^ ]*/releases/|http://127.0.0.1:$port/|" "$pkg/debian/watch"
grep -q "http://127.0.0.1:$port/ " "$pkg/debian/watch" || fail "debian/watch names no releases URL"
cp "$work/key.asc" "$pkg/debian/upstream/signing-key.asc"
mkdir "$work/dl"
(cd "$pkg" && timeout 60 uscan --no-conf --download-current-version --destdir "$work/dl") \
	>"$work/uscan.log" 2>&1 || fail "uscan failed: $(cat "$work/uscan.log")"
cmp -s "$work/dl/tvdetect_$version.orig.tar.xz" "$tarball" ||
	fail "uscan left no tvdetect_$version.orig.tar.xz of the release: $(cat "$work/uscan.log")"
grep -qi 'good signature' "$work/uscan.log" ||
	fail "uscan did not verify the signature: $(cat "$work/uscan.log")"

# A tarball that its signature does not match is refused.
cp "$www/tvdetect-1.0.9.tar.xz" "$www/tvdetect-$version.tar.xz"
rm -rf "$work/dl" && mkdir "$work/dl"
(cd "$pkg" && timeout 60 uscan --no-conf --download-current-version --destdir "$work/dl") \
	>"$work/uscan.log" 2>&1 && fail "uscan took a tarball that its signature does not match"
grep -qi 'signature' "$work/uscan.log" || fail "uscan failed, but not on the signature: $(cat "$work/uscan.log")"
echo "release: reproducible and signed; uscan verifies it and refuses a changed tarball"
