// Runs the tvcards binary as a user would.
#ifndef TVCARDS_TEST_TOOL_H
#define TVCARDS_TEST_TOOL_H

#include <string>
#include <vector>

struct ToolResult {
	std::string out;
	std::string err;
	int status = -1;
};

// Runs tvcards with ARGS, feeding INPUT on standard input, in the
// directory CWD when one is given.
ToolResult run_tool(const std::vector<std::string> &args,
		    const std::string &input = "", const std::string &cwd = "");

#endif
