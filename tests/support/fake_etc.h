// SPDX-License-Identifier: GPL-2.0-or-later
// A fake /etc for running the real binaries at their fixed paths.
#ifndef TVDETECT_TEST_FAKE_ETC_H
#define TVDETECT_TEST_FAKE_ETC_H

#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "etc_path.h"
#include "facts.h"
#include "privileges.h"
#include "temp_dir.h"

struct EtcEntry {
	enum Kind { FILE, DIR, SYMLINK };
	std::string path; // relative to /etc
	std::string content; // the file's bytes, or the link's target
	Kind kind = FILE;
};
using EtcTree = std::vector<EtcEntry>;

struct RunResult {
	std::string out;
	std::string err;
	int status = -1;
	bool script_exists = false;
	std::string script; // /etc/rc.d/tv.sh after the run; "-> T" for a link
	// Every entry of /etc/rc.d after the run by name: a file's bytes, "->
	// T" for a link, "(directory)" for a directory.
	std::map<std::string, std::string> rc_d;
	int script_mode = -1; // its permission bits, when it exists
};

void write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);
bool file_exists(const std::string &path);
// Every entry of DIR by name: a file's bytes, "-> T" for a link, "(directory)"
// for a directory; none when DIR cannot be read.
std::map<std::string, std::string> dir_entries(const std::string &dir);

// Writes the tree under ROOT/etc, creating parent directories.
void lay_out(const EtcTree &tree, const std::string &root);

// Whether run_in_etc can work here; WHY says what is missing when not.
bool namespaces_available(std::string *why);

// Runs ARGV with /etc replaced by TREE in a private mount namespace. With
// MERGE, standard error goes to the same file as standard output (out).
RunResult run_in_etc(const EtcTree &tree, const std::vector<std::string> &argv,
		     bool merge = false);

// Skips the current test when no namespace can be made, but never as the
// system's root: there it must work, so it fails instead.
#define REQUIRE_NAMESPACES()                                                  \
	do {                                                                  \
		std::string why_;                                             \
		if (!namespaces_available(&why_))                             \
			SKIP_UNLESS_SYSTEM_ROOT("no private mount namespace", \
						why_);                        \
	} while (0)

#endif
