# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# Helpers shared by the build and test scripts; source it, do not run it.

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

say() { printf '==> %s\n' "$*"; }
die() { printf '%s: %s\n' "${0##*/}" "$*" >&2; exit 1; }
# shellcheck source=scripts/mount-ns.sh
. "$top/scripts/mount-ns.sh"

# need_pkgs PKG...: fails, naming them, unless the Debian packages are
# installed. Installing is scripts/install-deps.sh's job alone.
need_pkgs() {
	local missing
	missing=$(missing_pkgs "$@")
	[ -z "$missing" ] || die "missing Debian packages: $missing (scripts/install-deps.sh installs them)"
}

# missing_pkgs PKG...: prints those of the Debian packages that are not
# installed, on one line.
missing_pkgs() {
	local missing=() p
	for p in "$@"; do
		dpkg-query -W -f='${Status}' "$p" 2>/dev/null |
			grep -q 'install ok installed' || missing+=("$p")
	done
	echo "${missing[*]}"
}

# need_cmds CMD...: fails, naming them, unless the commands are on PATH.
need_cmds() {
	local missing=() c
	for c in "$@"; do
		command -v "$c" >/dev/null || missing+=("$c")
	done
	[ ${#missing[@]} -eq 0 ] ||
		die "no ${missing[*]} on PATH (scripts/install-deps.sh installs what the tests need)"
}

# root_or_skip WHAT: a stage that needs root (mmdebstrap, chroot) ends here
# with a word when it is not run as root; in CI it must run.
root_or_skip() {
	[ "$(id -u)" -eq 0 ] && return 0
	[ -z "${CI:-}" ] || die "$1 must run as root in CI"
	say "$1 skipped: it needs root (mmdebstrap, chroot)"
	exit 0
}

# in_root [--offline] [--user=NAME] ROOT CMD...: runs CMD chrooted into the
# system unpacked at ROOT, with its own /proc, in a mount namespace of its
# own, standard input closed. --offline: without network, and in PID, UTS
# and IPC namespaces of its own too. --user: as that user and group of the
# system.
in_root() {
	local ns=(--mount --propagation private) user=()
	while :; do
		case $1 in
		--offline) ns+=(--net --uts --ipc --pid --fork) ;;
		--user=*) user=("--userspec=${1#--user=}:${1#--user=}") ;;
		*) break ;;
		esac
		shift
	done
	# shellcheck disable=SC2016 # the inner shell's own arguments
	unshare "${ns[@]}" sh -c 'mount -t proc proc "$1/proc" && shift && exec chroot "$@"' \
		_ "$1" ${user[@]+"${user[@]}"} "$@" </dev/null
}

# The -m32 build, with the i386 libpci (multiarch) for the card table tool
# (scripts/install-deps.sh installs them).
# shellcheck disable=SC2034 # for the scripts that source this file
i386_args=(-DCMAKE_CXX_FLAGS=-m32 -DCMAKE_C_FLAGS=-m32
	-DCMAKE_EXE_LINKER_FLAGS=-m32 -DTVCARDS_LIBPCI=ON)
# shellcheck disable=SC2034 # for the scripts that source this file
i386_pkg_config=/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig

# The unity build's batch in the test command's own builds (the package
# builds, six side by side, keep the project's whole targets).
# shellcheck disable=SC2034 # for the scripts that source this file
unity_batch=16

# ninja_dir DIR: forgets the configuration of the build in DIR if another
# generator than ninja made it (CMake keeps to the first), keeping what
# else DIR holds.
ninja_dir() {
	if [ -f "$1/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$1/CMakeCache.txt"; then
		rm -rf "$1/CMakeCache.txt" "$1/CMakeFiles"
	fi
}

# configure_build DIR [CMAKE ARGS...]: configures and builds in DIR, its
# logs beside it (or at build_logs, when set, with .configure.log and
# .build.log added). With ninja, which compiles a target's sources while
# the target it links against is still being compiled, and in units of
# sixteen files (unity_batch): the tool library as one unit would keep one
# CPU of two busy alone for half of the build (a native build: 53 s on two
# CPUs as whole targets, 47 s in sixteens, for 10 s more of CPU time).
configure_build() {
	local dir=$1 log=${build_logs:-$1}
	shift
	ninja_dir "$dir"
	cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_UNITY_BUILD_BATCH_SIZE="$unity_batch" \
		-DTVDETECT_WERROR=ON "$@" >"$log.configure.log" 2>&1 ||
		{ cat "$log.configure.log"; die "configure failed in $dir"; }
	cmake --build "$dir" -j "$jobs" >"$log.build.log" 2>&1 ||
		{ cat "$log.build.log"; die "build failed in $dir"; }
}

# deep_clone DIR: prints the path of a clone of the tree as it is now (what
# git tracks and the new files it does not ignore, changes included, as a
# tree written with an index of its own: the tree's index is left alone)
# below DIR, which only root may enter, at a path of 150 characters. Kept
# between runs: only the files that changed are written again, so that a
# build inside it stays incremental.
deep_clone() {
	local base=$1 clone objects index snapshot
	mkdir -p "$base"
	chmod 700 "$base"
	clone=$(cd "$base" && pwd)
	while [ $((${#clone} + 20)) -lt 145 ]; do clone+=/a-long-directory-name; done
	clone+=/tree
	while [ ${#clone} -lt 150 ]; do clone+=-; done
	objects=$(git -C "$top" rev-parse --path-format=absolute --git-path objects) ||
		die "$top is not a git checkout"
	# A repository of its own that borrows the tree's objects (a shallow
	# clone's too, which git clone --shared would not).
	if ! git -C "$clone" rev-parse --git-dir >/dev/null 2>&1; then
		rm -rf "${base:?}"/*
		git init -q "$clone" || die "cannot make $clone"
	fi
	echo "$objects" >"$clone/.git/objects/info/alternates"
	index=$(mktemp -d)
	GIT_INDEX_FILE=$index/index git -C "$top" read-tree HEAD 2>/dev/null || true
	snapshot=$(GIT_INDEX_FILE=$index/index git -C "$top" add -A &&
		GIT_INDEX_FILE=$index/index git -C "$top" write-tree)
	rm -rf "$index"
	[ -n "$snapshot" ] || die "cannot take the tree as it is"
	git -C "$clone" read-tree -u --reset "$snapshot" || die "cannot bring $clone up to date"
	echo "$clone"
}

# native_build OUT: the native build, made in a deep clone of the tree
# (deep_clone OUT/deep) in a build directory inside it that .gitignore
# does not name, as a user's cmake -B b makes one: its tests then run
# where another user cannot reach the tree and its paths are long.
# OUT/native is a link to it; its logs are OUT/native.*.log.
native_build() {
	local out=$1 clone
	clone=$(deep_clone "$out/deep") || exit 1
	[ -L "$out/native" ] || rm -rf "$out/native"
	ln -sfn "$clone/b" "$out/native"
	top=$clone build_logs=$out/native configure_build "$clone/b"
}

# apt_sources: prints the path of this machine's Debian bookworm apt
# sources (a one-line list or a deb822 file), for mmdebstrap.
apt_sources() {
	local f
	for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list; do
		[ -s "$f" ] && grep -q 'bookworm' "$f" && grep -q '/debian' "$f" && { echo "$f"; return 0; }
	done
	return 1
}

# apt_uris FILE: the archives' URIs in the apt sources FILE (one-line or
# deb822), one a line.
apt_uris() {
	sed -n 's/^URIs: *\([^ ]*\).*/\1/p; s/^deb  *\(\[[^]]*\] *\)\{0,1\}\([^ ]*\) .*/\2/p' "$1"
}

# source_tar FILE MTIME: the files of the tree that git knows of (tracked, or new
# and not ignored) as a tarball that depends on their contents and modes
# only, not on where the tree is or when it was checked out: each file's
# time is MTIME (seconds since the epoch).
source_tar() {
	git -C "$top" ls-files -z --cached --others --exclude-standard |
		(cd "$top" && while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done) |
		tar -C "$top" --null -T - --sort=name --mtime="@$2" --owner=0 --group=0 \
			--numeric-owner --mode=go-w -cf "$1"
}

# release_tarball COMMIT VERSION FILE: the upstream tarball of COMMIT as
# VERSION, in FILE: the commit's tree under tvdetect-VERSION/ as git archive
# writes it, with the bytes that git holds (no end-of-line conversion,
# whatever the caller's git configuration asks for), the modes it records
# (under umask 022) and the commit's time, compressed by xz in one thread
# (whose output does not depend on the machine); readable by all, whatever
# the caller's umask. The same bytes for the same commit, from any clone.
release_tarball() {
	git -C "$top" -c core.autocrlf=false -c core.eol=lf -c tar.umask=0022 \
		archive --format=tar --prefix="tvdetect-$2/" "$1" | xz -T1 -6 -c >"$3.part" &&
		chmod 0644 "$3.part" && mv -f "$3.part" "$3"
}

# snapshot_tarball VERSION MTIME FILE: the upstream tarball of the tree as it
# is, as release_tarball makes a release's: the files git knows of
# (tracked, or new and not ignored) committed as a snapshot of their own,
# dated MTIME (seconds since the epoch), its objects written apart from the
# tree's (which are only read), so that the tarball depends on the files'
# contents and the modes git records alone, not on the umask or the
# working tree's modes.
snapshot_tarball() {
	local objects store
	objects=$(git -C "$top" rev-parse --path-format=absolute --git-path objects) || return 1
	store=$(mktemp -d) || return 1
	(
		export GIT_INDEX_FILE=$store/index GIT_OBJECT_DIRECTORY=$store/objects
		export GIT_ALTERNATE_OBJECT_DIRECTORIES=$objects
		export GIT_AUTHOR_NAME=tvdetect GIT_AUTHOR_EMAIL=tvdetect@example.org GIT_AUTHOR_DATE="@$2 +0000"
		export GIT_COMMITTER_NAME=tvdetect GIT_COMMITTER_EMAIL=tvdetect@example.org GIT_COMMITTER_DATE="@$2 +0000"
		mkdir "$GIT_OBJECT_DIRECTORY" &&
			git -C "$top" -c core.autocrlf=false -c core.eol=lf add -A &&
			tree=$(git -C "$top" write-tree) &&
			commit=$(git -C "$top" commit-tree -m snapshot "$tree" </dev/null) &&
			release_tarball "$commit" "$1" "$3"
	)
	local status=$?
	rm -rf "$store"
	return $status
}

# suite_kernels SUITE COUNT CACHE: prints, older first, the paths of the
# COUNT newest of SUITE's own linux-image-*-amd64-unsigned packages
# (bookworm-security also has a newer series than bookworm's), downloaded
# once into CACHE with apt lists of their own and this machine's apt
# sources renamed for SUITE.
suite_kernels() {
	local suite=$1 count=$2 k pattern host names d fresh=1
	k=$(realpath -m "$3")
	case $suite in
	bookworm) pattern='^linux-image-6\.1\.0-[0-9]+-amd64-unsigned$' ;;
	trixie) pattern='^linux-image-[0-9.]+\+deb13(\.[0-9]+)?-amd64-unsigned$' ;;
	*) die "no kernel pattern for $suite" ;;
	esac
	local debs=("$k"/linux-image-*.deb)
	[ ${#debs[@]} -eq "$count" ] || fresh=
	for d in "${debs[@]}"; do
		[ -f "$d" ] && dpkg-deb -f "$d" Package | grep -Eq "$pattern" || fresh=
	done
	if [ -z "$fresh" ]; then
		local a=$k.apt
		host=$(apt_sources) || die "no Debian bookworm apt sources on this machine"
		rm -rf "$k" "$k.part" "$a"
		mkdir -p "$k.part" "$a/lists/partial" "$a/cache/archives/partial" "$a/sources"
		sed "s/bookworm/$suite/g" "$host" >"$a/sources/$suite.${host##*.}"
		local apt=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$a/sources"
			-o "Dir::State::Lists=$a/lists" -o "Dir::Cache=$a/cache" -o Dir::State::status=/dev/null
			-o APT::Architecture=amd64 -o APT::Architectures=amd64 -o APT::Sandbox::User=root)
		apt-get -qq "${apt[@]}" update >&2 || die "apt-get update of $suite failed"
		names=$(apt-cache "${apt[@]}" search --names-only "$pattern" | cut -d' ' -f1 | sort -V | tail -n "$count")
		[ "$(wc -l <<<"$names")" = "$count" ] || die "$suite has no $count linux-image-*-amd64-unsigned packages"
		# shellcheck disable=SC2086 # package names
		(cd "$k.part" && apt-get -qq "${apt[@]}" download $names >&2) ||
			die "cannot download $suite's ${names//$'\n'/ }"
		rm -rf "$a"
		mv "$k.part" "$k"
		debs=("$k"/linux-image-*.deb)
	fi
	printf '%s\n' "${debs[@]}" | sort -V
}

# subids_for_root: gives root the 65536 subordinate user and group ids that
# the unshare backends of sbuild and autopkgtest map a build root's users
# onto (/etc/subuid, /etc/subgid), where it has none yet.
subids_for_root() {
	local f
	for f in /etc/subuid /etc/subgid; do
		awk -F: '$1 == "root" && $3 >= 65536 { found = 1 } END { exit !found }' "$f" 2>/dev/null && continue
		say "adding root:1000000:65536 to $f (the unshare backends map a root's users there)" >&2
		echo root:1000000:65536 >>"$f"
	done
}
