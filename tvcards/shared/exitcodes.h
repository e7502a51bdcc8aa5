// SPDX-License-Identifier: GPL-2.0-or-later
// The exit statuses of tvcards. They are part of its interface: the
// packages' scripts, the boot units and monitoring act on them, so a number
// keeps its meaning once given. What each means for each command is the
// EXIT STATUS table of tvcards(1); the build reads the numbers from here
// (cmake/facts.cmake) for the scripts. Plain #defines, one a line, for that
// reader.
#ifndef TVCARDS_EXITCODES_H
#define TVCARDS_EXITCODES_H

// Done; for check no finding, for explain a family would be picked, for
// status every card works or there is none.
#define TVCARDS_EXIT_SUCCESS 0
// A problem: what the command writes is as it was, but for files said to
// be left new; for status a link is broken.
#define TVCARDS_EXIT_FAILURE 1
// Bad usage: nothing was read or written.
#define TVCARDS_EXIT_USAGE 2
// hwconf -o, update: a file that the command did not write was left as it
// is.
#define TVCARDS_EXIT_KEPT 3
// status: nothing is broken, but whether it works cannot be told (a piece
// cannot be read, or no bus, or no such root).
#define TVCARDS_EXIT_NOT_KNOWN 4

#endif
