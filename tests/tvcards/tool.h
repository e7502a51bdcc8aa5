// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the tvcards binary as a user would.
#ifndef TVCARDS_TEST_TOOL_H
#define TVCARDS_TEST_TOOL_H

#include <string>
#include <vector>

struct ToolResult {
	std::string out;
	std::string err;
	int status = -1;
	long max_rss_kib = 0; // the most memory it held, in KiB
};

// How long a program run here may take: one still running then is killed,
// and the run throws.
const unsigned run_time_limit = 120;

// Runs the program ARGS[0] (a path, or a name looked up in PATH) with the
// rest of ARGS as its arguments, feeding INPUT on standard input. With a
// FILE_SIZE_LIMIT of 0 or more, no file it writes may grow beyond that many
// bytes (a write past it fails with EFBIG). It runs in the directory CWD
// when one is given.
ToolResult run_program(const std::vector<std::string> &args,
		       const std::string &input = "", long file_size_limit = -1,
		       const std::string &cwd = "");

// Runs tvcards with ARGS, feeding INPUT on standard input.
ToolResult run_tool(const std::vector<std::string> &args,
		    const std::string &input = "", long file_size_limit = -1);

// Runs tvcards with ARGS in the directory CWD.
ToolResult run_tool_in(const std::string &cwd,
		       const std::vector<std::string> &args);

// What Debian's JSON Schema validator finds wrong with the document TEXT
// against the schema NAME of the documentation (doc/NAME), one place a
// line; "" for nothing. Throws when the validator does not run.
std::string schema_errors_of(const std::string &name, const std::string &text);

// S with every FROM made TO: a root's temporary path made ROOT, so that
// output compares with the text kept beside a test.
std::string replace_all(std::string s, const std::string &from,
			const std::string &to);

// The listing tvcards import makes of the fixture in
// TVCARDS_IMPORT_FIXTURES, as this build makes it: a build without libpci
// names nothing.
std::string import_fixture_listing();

// The part of LISTING (of several tables) that is TABLE's, from its
// "# TABLE: N records" line to the next table's.
std::string listing_section(const std::string &listing,
			    const std::string &table);

#endif
