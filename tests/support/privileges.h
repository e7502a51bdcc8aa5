// SPDX-License-Identifier: GPL-2.0-or-later
// What a test may ask of the system it runs on: root's powers, device nodes.
#ifndef TVDETECT_TEST_PRIVILEGES_H
#define TVDETECT_TEST_PRIVILEGES_H

#include <string>

// Whether this is root of the system itself: uid 0 in the first user
// namespace, whose map is the whole range. Only there must everything a
// test asks for work; root of a user namespace of its own (a package
// build in sbuild's unshare backend, unshare -r) cannot make device nodes
// and may not be able to make a mount namespace either.
bool system_root();

// Whether a character device node can be made here; WHY says what is
// missing when not.
bool device_nodes_available(std::string *why);

// Whether the unprivileged user 65534 may open PATH with MODE (access(2)'s
// R_OK, X_OK...), every directory on the way there included; WHY says why
// not. A case run as that user can only be arranged where its own files
// can be reached: a TMPDIR below a directory that only root may enter
// cannot give it.
bool another_user_may(const std::string &path, int mode, std::string *why);

// Skips the current test with REASON and WHY, but fails it instead as the
// system's root (system_root), where it must work.
#define SKIP_UNLESS_SYSTEM_ROOT(reason, why)                          \
	do {                                                          \
		if (system_root())                                    \
			FAIL() << (reason)                            \
			       << " as the system's root: " << (why); \
		GTEST_SKIP() << (reason) << ": " << (why);            \
	} while (0)

// Skips the current test when no device node can be made here.
#define REQUIRE_DEVICE_NODES()                                            \
	do {                                                              \
		std::string why_;                                         \
		if (!device_nodes_available(&why_))                       \
			SKIP_UNLESS_SYSTEM_ROOT("no device nodes", why_); \
	} while (0)

#endif
