// SPDX-License-Identifier: GPL-2.0-or-later
// The card families, in the order they are tried: each one's card table and
// the command its start script runs, by the names infile and mod_probe
// spell them. Their values are facts.list's, which the build makes into
// facts.h (cmake/facts.cmake), and so are the companion tools' family table
// (lib/detect_module), the packages' scripts and the tests: each text is
// written in facts.list and nowhere else.
#ifndef TVDETECT_FAMILIES_H
#define TVDETECT_FAMILIES_H

#include "facts.h"

#define FAMILY0_TABLE TVDETECT_FAMILY0_PATH
#define FAMILY1_TABLE TVDETECT_FAMILY1_PATH
#define FAMILY2_TABLE TVDETECT_FAMILY2_PATH

#define FAMILY0_COMMAND TVDETECT_FAMILY0_COMMAND
#define FAMILY1_COMMAND TVDETECT_FAMILY1_COMMAND
#define FAMILY2_COMMAND TVDETECT_FAMILY2_COMMAND

// The start script, its directory, the name it is written under before it
// is renamed over the script (a mkstemp template), and its text around the
// family's command.
#define START_SCRIPT TVDETECT_START_SCRIPT
#define START_SCRIPT_DIR TVDETECT_START_SCRIPT_DIR
#define START_SCRIPT_TEMP TVDETECT_START_SCRIPT_TEMP
#define START_SCRIPT_FORMAT "\n%s\n"

// The hardware list that is read.
#define HWCONF_FILE TVDETECT_HWCONF

#endif
