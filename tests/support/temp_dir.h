// SPDX-License-Identifier: GPL-2.0-or-later
// The one way a test makes a scratch directory: it goes, with all below it,
// when its owner goes out of scope, however the test ends.
#ifndef TVDETECT_TEST_TEMP_DIR_H
#define TVDETECT_TEST_TEMP_DIR_H

#include <string>

class TempDir
{
      public:
	// A new empty directory under TMPDIR (or /tmp).
	TempDir();
	~TempDir();
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;

	const std::string &path() const
	{
		return path_;
	}
	// The path of NAME inside the directory.
	std::string operator/(const std::string &name) const
	{
		return path_ + "/" + name;
	}

      private:
	std::string path_;
};

#endif
