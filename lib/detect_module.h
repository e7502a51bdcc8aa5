// The detection module, linked into programs other than tvdetect.
#ifndef TVDETECT_DETECT_MODULE_H
#define TVDETECT_DETECT_MODULE_H

#include "checktv.h"

// tvdetect's main, under another name.
int tvdetect_main(int argc, char *argv[]);

// The detection run's card table reader, which tvdetect keeps to itself.
int read_card_table(const char *filename);

// Releases the hardware list and the card list and empties both, so that
// a caller that runs the reader and matcher leaves no state behind.
void release_lists(void);

// The allocations that match makes for its index of the hardware list:
// how many so far, and the n-th from now made to fail (0: none), so that
// tests reach the walk it falls back to.
int index_alloc_count(void);
void fail_index_alloc(int n);

#endif
