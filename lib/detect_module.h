// The detection module, linked into programs other than tvdetect.
#ifndef TVDETECT_DETECT_MODULE_H
#define TVDETECT_DETECT_MODULE_H

#include "checktv.h"

// tvdetect's main, under another name.
int tvdetect_main(int argc, char *argv[]);

// The detection run's card table reader, which tvdetect keeps to itself.
int read_card_table(const char *filename);

#endif
