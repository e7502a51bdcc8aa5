# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=sh
# mounts_are_private: true when a mount made now cannot land in the host's
# mount table, that is when this process's mount namespace is not process
# 1's. Only then may a test mount a tmpfs over /etc. Source this file, from
# sh or bash (scripts/lib.sh does).
mounts_are_private() {
	_ns_self=$(readlink /proc/self/ns/mnt) || return 1
	if _ns_init=$(readlink /proc/1/ns/mnt 2>/dev/null); then
		[ "$_ns_self" != "$_ns_init" ]
		return
	fi
	# Process 1's namespaces are hidden from the root of a user namespace
	# (unshare -r): a mount there can only land in a mount namespace that
	# this user namespace made, never in the host's. Not so in the host's
	# own user namespace, whose map is the whole range.
	! grep -Eq '^ *0 +0 +4294967295$' /proc/self/uid_map
}
