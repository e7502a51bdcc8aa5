# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=sh
# mounts_are_private: true when this process is in a mount namespace of its
# own, that is neither process 1's (the host's) nor its parent's: only then
# may a test mount a tmpfs over /etc. The parent's too, because the caller
# may itself run in a namespace other than process 1's (a container, a
# sandbox), and the /etc it sees is the one to keep; and process 1's may be
# hidden (from a root without ptrace rights), where the parent's is not.
# Source this file, from sh or bash (scripts/lib.sh does).
mounts_are_private() {
	_ns_self=$(readlink /proc/self/ns/mnt) || return 1
	_ns_seen=
	for _ns_pid in 1 "$PPID"; do
		_ns_other=$(readlink "/proc/$_ns_pid/ns/mnt" 2>/dev/null) || continue
		[ "$_ns_self" != "$_ns_other" ] || return 1
		_ns_seen=1
	done
	[ -z "$_ns_seen" ] || return 0
	# Neither can be read from a user namespace of its own (unshare -r).
	# There a mount can only land in a mount namespace that this user
	# namespace made, never in the caller's; not so in the first user
	# namespace, whose map is the whole range.
	! grep -Eq '^ *0 +0 +4294967295$' /proc/self/uid_map
}
