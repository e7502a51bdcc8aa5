// SPDX-License-Identifier: GPL-2.0-or-later
// Captures what a call writes on standard output and standard error, at the
// file descriptor level, so that stdio buffering is part of what is tested.
// The detection module's readers print through tvdetect's own hook
// (progress.h) while it captures, as they do in tvdetect's run.
#ifndef TVDETECT_TEST_CAPTURE_H
#define TVDETECT_TEST_CAPTURE_H

#include <string>

#include "report.h"

class Capture
{
      public:
	Capture();
	~Capture();
	// Stops capturing; the texts are then in out and err.
	void stop();
	std::string out;
	std::string err;

      private:
	int saved_out_ = -1;
	int saved_err_ = -1;
	int file_out_ = -1;
	int file_err_ = -1;
	TVREPORT saved_report_{};
};

#endif
