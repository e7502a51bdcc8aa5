// SPDX-License-Identifier: GPL-2.0-or-later
// tvdetect's progress lines: the hook (g_report) that prints the readers'
// events as tvdetect always has, the hardware list's on standard error and
// the card tables' on standard output.
#ifndef TVDETECT_PROGRESS_H
#define TVDETECT_PROGRESS_H

#include "report.h"

extern const TVREPORT tvdetect_progress;

#endif
