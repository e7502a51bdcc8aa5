// SPDX-License-Identifier: GPL-2.0-or-later
#include "privileges.h"

#include "temp_dir.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

// Asks the running system what a test may do there, by trying it where it can. system_root reads
// the user namespace's id map, device_nodes_available makes a node in a scratch directory once and
// remembers the outcome, and another_user_may tests access in a child process.
bool system_root()
{
	if (geteuid() != 0)
		return false;
	std::ifstream f("/proc/self/uid_map");
	unsigned long inside = 1, outside = 1, count = 0;
	std::string rest;
	// One line mapping 0 onto 0 for all 2^32 - 1 ids, and nothing else.
	if (!(f >> inside >> outside >> count) || (f >> rest))
		return false;
	return inside == 0 && outside == 0 && count == 4294967295UL;
}

bool device_nodes_available(std::string *why)
{
	static int known = -1;
	static std::string reason;
	if (known < 0) {
		if (geteuid() != 0) {
			known = 0;
			reason = "making a device node needs root";
		} else {
			TempDir tmp;
			const std::string node = tmp.path() + "/null";
			known = mknod(node.c_str(), S_IFCHR | 0600,
				      makedev(1, 3)) == 0;
			if (!known)
				reason = std::string("mknod: ") +
					 strerror(errno);
		}
	}
	if (why)
		*why = reason;
	return known == 1;
}

bool another_user_may(const std::string &path, int mode, std::string *why)
{
	pid_t pid = fork();
	if (pid == 0) {
		// Groups and gid go first, because after setuid the process no longer has the right to
		// change them.
		if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 ||
		    setuid(65534) != 0)
			_exit(126);
		// The errno travels back as the exit status, where 126 is kept for a failed change of
		// user.
		_exit(access(path.c_str(), mode) == 0 ? 0 : errno);
	}
	int status = -1;
	if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
		*why = "cannot try as user 65534";
		return false;
	}
	if (WEXITSTATUS(status) == 126)
		*why = "cannot become user 65534";
	else if (WEXITSTATUS(status) != 0)
		*why = "user 65534 cannot reach " + path + ": " +
		       strerror(WEXITSTATUS(status));
	return WEXITSTATUS(status) == 0;
}
