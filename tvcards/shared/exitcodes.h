// SPDX-License-Identifier: GPL-2.0-or-later
// The exit statuses of tvcards, the header the tool takes them from. They
// are part of its interface: the packages' scripts, the boot units and
// monitoring act on them, so a number keeps its meaning once given. Their
// numbers are written once, in facts.list (tvcards_exit_*), which the build
// makes into facts.h for the programs and facts.sh for the scripts; what
// each means for each command is the EXIT STATUS table of tvcards(1):
//   TVCARDS_EXIT_SUCCESS: done; for check no finding, for explain a family
//     would be picked, for status every card works or there is none;
//   TVCARDS_EXIT_FAILURE: a problem: what the command writes is as it was,
//     but for files said to be left new; for status a link is broken;
//   TVCARDS_EXIT_NEGATIVE: check, dump, explain: done, and the answer is
//     no (a finding, no card table, no family picked), never a failure's;
//   TVCARDS_EXIT_USAGE: bad usage, nothing read or written;
//   TVCARDS_EXIT_KEPT: hwconf -o, update: a file that the command did not
//     write was left as it is;
//   TVCARDS_EXIT_NOT_KNOWN: status: nothing is broken, but whether it works
//     cannot be told (a piece cannot be read, or no bus, or no such root).
#ifndef TVCARDS_EXITCODES_H
#define TVCARDS_EXITCODES_H

#include "facts.h"

#endif
