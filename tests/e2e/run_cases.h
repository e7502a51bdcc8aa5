// SPDX-License-Identifier: GPL-2.0-or-later
// The outcomes of a detection run: each case is a fake /etc, and beside it
// in tests/e2e/runs/NAME the exact standard output, standard error, exit
// status and start script expected.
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
};

const std::vector<RunCase> &run_cases();

// What a run of the case must leave, read from its directory of expected
// files: stdout, stderr and status as run-in-etc.sh writes them, and script
// when the run leaves something at /etc/rc.d/tv.sh, in RunResult's form
// (the script's bytes, or "(directory)").
struct RunExpected {
	std::string out;
	std::string err;
	int status = -1;
	bool script_exists = false;
	std::string script;
};

// The expected files of the case or run NAME.
RunExpected expected_run(const std::string &name);

// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(const RunCase &c, std::ostream *os)
{
	*os << c.name;
}

#endif
