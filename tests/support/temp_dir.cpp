// SPDX-License-Identifier: GPL-2.0-or-later
#include "temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <vector>

TempDir::TempDir()
{
	const char *base = getenv("TMPDIR");
	std::string tmpl = std::string(base && *base ? base : "/tmp") +
			   "/tvdetect-test.XXXXXX";
	std::vector<char> buf(tmpl.begin(), tmpl.end());

	buf.push_back('\0');
	if (mkdtemp(buf.data()) == nullptr)
		throw std::runtime_error("mkdtemp: " +
					 std::string(strerror(errno)));
	path_ = buf.data();
}

TempDir::~TempDir()
{
	std::error_code ec;

	// A test that failed half-way may leave anything below; whatever
	// cannot go is left rather than thrown about in a destructor.
	std::filesystem::remove_all(path_, ec);
}
