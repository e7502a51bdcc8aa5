// SPDX-License-Identifier: GPL-2.0-or-later
// How tvcards fails, the one way for the whole tool. A function that can
// fail returns an Error: empty when it did what it says, else why not, with
// the file and line it concerns where there is one and the exit status
// (exitcodes.h) that the command ends with on it. The caller checks it
// where it is returned, and gives it back at once or, in a command, says
// it (fail, cli.h):
//
//	if (Error e = read_whole_file(path, bytes))
//		return e;
//	...
//	if (Error e = step())
//		return fail(e);
//
// What a function makes goes to its reference parameters, or is its result
// where it cannot fail. Expected failures never throw: only what the
// standard library throws (no memory) reaches main, which says so and
// exits 1.
#ifndef TVCARDS_ERROR_H
#define TVCARDS_ERROR_H

#include <string>
#include <utility>

#include "shared/exitcodes.h"

namespace tvcards
{

class [[nodiscard]] Error
{
      public:
	std::string file; // what it concerns; may be empty
	int line = 0; // 0 when it is the file as a whole
	std::string message; // why; empty when there was no failure
	int status = TVCARDS_EXIT_FAILURE;

	Error() = default;
	explicit Error(std::string why) : message(std::move(why))
	{
	}
	Error(std::string what, std::string why)
	    : file(std::move(what)), message(std::move(why))
	{
	}
	Error(std::string what, int at, std::string why)
	    : file(std::move(what)), line(at), message(std::move(why))
	{
	}

	// True when it failed.
	explicit operator bool() const noexcept
	{
		return !message.empty();
	}

	// "FILE:LINE: message", "FILE: message", or the message alone.
	std::string text() const;
};

// FILE: strerror(ERRNUM).
Error errno_error(const std::string &file, int errnum);

} // namespace tvcards

#endif
