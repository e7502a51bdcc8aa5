// SPDX-License-Identifier: GPL-2.0-or-later
// The paths under /etc of facts.list's as a tree that stands for /etc or for
// / names them: for the fake /etc of the tests and the benchmark's system.
#ifndef TVDETECT_TEST_ETC_PATH_H
#define TVDETECT_TEST_ETC_PATH_H

#include "facts.h"

// PATH, under /etc, relative to /etc, and relative to /.
constexpr const char *in_etc(const char *path)
{
	return path + sizeof "/etc/" - 1;
}
constexpr const char *in_root(const char *path)
{
	return path + 1;
}
constexpr bool under_etc(const char *path)
{
	const char *etc = "/etc/";

	for (; *etc != '\0'; path++, etc++)
		if (*path != *etc)
			return false;
	return true;
}
static_assert(under_etc(TVDETECT_TABLE_DIR) && under_etc(TVDETECT_HWCONF) &&
		      under_etc(TVDETECT_START_SCRIPT_DIR) &&
		      under_etc(TVDETECT_LISTING_DIR),
	      "the fake /etc holds every file tvdetect and tvcards have there");

#endif
