// SPDX-License-Identifier: GPL-2.0-or-later
// The outcomes of a detection run: each case is a fake /etc and the exact
// standard output, standard error, exit status and start script expected.
#ifndef TVDETECT_TEST_RUN_CASES_H
#define TVDETECT_TEST_RUN_CASES_H

#include <ostream>
#include <string>
#include <vector>

#include "fake_etc.h"

struct RunCase {
	std::string name;
	EtcTree etc;
	std::vector<std::string> args;
	std::string out;
	std::string err;
	int status;
	bool script_exists;
	std::string script;
};

const std::vector<RunCase> &run_cases();

// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(const RunCase &c, std::ostream *os)
{
	*os << c.name;
}

#endif
