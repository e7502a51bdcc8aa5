// SPDX-License-Identifier: GPL-2.0-or-later
// What the hardware list reader and the table reader have to say as they
// go. They never print: each event goes to the hook that whoever runs them
// sets (g_report), as a value. tvdetect's own hook prints its progress
// lines; the companion tools keep the events for what they show.
#ifndef TVDETECT_REPORT_H
#define TVDETECT_REPORT_H

#include <cstddef>
#include <cstdint>

enum tv_event_kind {
	// The hardware list: its size before it is read (value), no memory
	// for its entries, an entry taken (value: the entries so far), a
	// group of key lines dropped, and its end (value: the entries, error:
	// the errno of a read error that ended it, else 0).
	TV_HW_SIZE,
	TV_HW_NO_MEMORY,
	TV_HW_ENTRY,
	TV_HW_DROPPED,
	TV_HW_READ,
	// A card table: read (value: its records), or refused (value: a
	// tv_table_refusal; error: the errno where one says why).
	TV_TABLE_READ,
	TV_TABLE_REFUSED,
};

enum tv_table_refusal {
	TV_TABLE_CANNOT_OPEN,
	TV_TABLE_SHORT_HEADER, // fewer bytes than a header
	TV_TABLE_NO_COUNT, // the header announces no record (g_file_head)
	TV_TABLE_NO_RECORD, // no complete record after the header
	TV_TABLE_NO_MEMORY,
	TV_TABLE_READ_FAILED,
};

struct _hw_conf_group_;

typedef struct _tv_event_ {
	int32_t kind; // a tv_event_kind
	int32_t value;
	int32_t error;
	// TV_HW_ENTRY, TV_HW_DROPPED: the group as next_hw_conf_group gave it
	const struct _hw_conf_group_ *group;
} TVEVENT, *PTVEVENT;

// The hook: event is called with data and each event, in order; NULL
// hears nothing. With count_lines set, the reader counts the lines of the
// hardware list so that each group carries its line (it costs a pass over
// the line feeds that the detection run has no use for).
typedef struct _tv_report_ {
	void (*event)(void *data, const TVEVENT *ev);
	void *data;
	int32_t count_lines;
} TVREPORT;

extern TVREPORT g_report;

// Hands one event to the hook, if there is one.
static inline void tv_report(int32_t kind, int32_t value, int32_t error,
			     const struct _hw_conf_group_ *group)
{
	TVEVENT ev;

	if (g_report.event == NULL)
		return;
	ev.kind = kind;
	ev.value = value;
	ev.error = error;
	ev.group = group;
	g_report.event(g_report.data, &ev);
}

#endif
