// SPDX-License-Identifier: GPL-2.0-or-later
// The detection module as programs other than tvdetect use it: the
// hardware list reader, the table reader and the matcher that tvdetect
// runs (tvdetect/), without its run and its start script writer (main.cpp,
// start_script.cpp). They report through g_report (report.h) and never
// print.
#ifndef TVDETECT_DETECT_MODULE_H
#define TVDETECT_DETECT_MODULE_H

#include <cstddef>
#include <string>

#include "checktv.h"
#include "match_rule.h"
#include "report.h"

// A card family as the detection run knows it, in the order it is tried.
struct tv_family {
	const char *table; // its card table, as infile names it
	const char *name; // the table's file name
	const char *command; // what its start script runs
	const char *driver; // the module that command loads
};

extern const struct tv_family tv_families[INFILE_NUM];

// The start script's path, and its whole text for family i as mod_probe
// writes it.
extern const char *const start_script;
std::string start_script_text(int i);

// The detection run's card table reader, which tvdetect keeps to itself.
int read_card_table(const char *filename);

// The card table reader and the hardware list reader (parse_hw_conf) on the
// file FD is open on, which they close: only a regular file (or a
// directory, which they meet as tvdetect does) is read, -1 else, for a
// FIFO would block them and a device act. The caller opens it without
// blocking (O_NONBLOCK).
int read_card_table_fd(int fd);
int read_hw_list_fd(int fd);

// Releases the hardware list and the card list and empties both, so that
// a caller that runs the reader and matcher leaves no state behind.
void release_lists(void);

#ifdef TVDETECT_INDEX_ALLOC_HOOK
// Only in the tests' build of the module (tvdetect_core_alloc_hook): the
// allocations that match makes for its index of the hardware list, how
// many so far, and the n-th from now made to fail (0: none), so that tests
// reach the walk it falls back to.
int index_alloc_count(void);
void fail_index_alloc(int n);
void *index_malloc(size_t size);
#endif

#endif
