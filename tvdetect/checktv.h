// SPDX-License-Identifier: GPL-2.0-or-later
// Records shared by the hardware list reader and the card table matcher.
//
// The card table records are read from disk byte for byte, so their layout
// is fixed by the file format and checked at compile time; the same file
// must read the same on i386 and on x86_64.
#ifndef TVDETECT_CHECKTV_H
#define TVDETECT_CHECKTV_H

#include <cstddef>
#include <cstdint>

#include "facts.h"

typedef struct _hw_conf_info_ {
	char sep;
	char classname[12];
	char busname[12];
	int32_t detached;
	char drivername[24];
	char desc[64];
	int32_t vendor;
	int32_t device;
	int32_t subvendor;
	int32_t subdevice;
	int32_t pcitype;
} HWCONFINFO, *PHWCONFINFO;

typedef struct _tv_set_file_head_ {
	int32_t infonum;
	char info[64];
} TVSETFILEHEAD, *PTVSETFILEHEAD;

typedef struct _tv_set_file_info_ {
	int32_t sign;
	char cardname[64];
	char desc[128];
	char serial[24];
	char tvstandard[64];
	int32_t detached;
	char drivername[24];
	int32_t vendor;
	int32_t device;
	int32_t subvendor;
	int32_t subdevice;
	int32_t pcitype;
} TVSETFILEINFO, *PTVSETFILEINFO;

static_assert(sizeof(int) == 4, "identifiers and results are 32-bit");

static_assert(sizeof(TVSETFILEHEAD) == TVDETECT_HEADER_SIZE,
	      "card table header");
static_assert(offsetof(TVSETFILEHEAD, infonum) == 0, "header layout");
static_assert(offsetof(TVSETFILEHEAD, info) == 4, "header layout");

static_assert(sizeof(TVSETFILEINFO) == TVDETECT_RECORD_SIZE, "card record");
static_assert(offsetof(TVSETFILEINFO, sign) == 0, "record layout");
static_assert(offsetof(TVSETFILEINFO, cardname) == 4, "record layout");
static_assert(offsetof(TVSETFILEINFO, desc) == 68, "record layout");
static_assert(offsetof(TVSETFILEINFO, serial) == 196, "record layout");
static_assert(offsetof(TVSETFILEINFO, tvstandard) == 220, "record layout");
static_assert(offsetof(TVSETFILEINFO, detached) == 284, "record layout");
static_assert(offsetof(TVSETFILEINFO, drivername) == 288, "record layout");
static_assert(offsetof(TVSETFILEINFO, vendor) == 312, "record layout");
static_assert(offsetof(TVSETFILEINFO, device) == 316, "record layout");
static_assert(offsetof(TVSETFILEINFO, subvendor) == 320, "record layout");
static_assert(offsetof(TVSETFILEINFO, subdevice) == 324, "record layout");
static_assert(offsetof(TVSETFILEINFO, pcitype) == 328, "record layout");

// The in-memory hardware entry is never written to disk, but pinning it keeps
// the list's footprint the same on both architectures.
static_assert(sizeof(HWCONFINFO) == 140, "hardware entry is 140 bytes");
static_assert(offsetof(HWCONFINFO, detached) == 28, "entry layout");
static_assert(offsetof(HWCONFINFO, vendor) == 120, "entry layout");
static_assert(offsetof(HWCONFINFO, pcitype) == 136, "entry layout");

#define INFILE_NUM 3

// Hardware list, built by parse_hw_conf and released by the detection run.
extern PHWCONFINFO g_hw_info;
extern int g_hw_info_num;

// Card list of the table read last, built by the table reader and released
// by match.
extern TVSETFILEHEAD g_file_head;
extern PTVSETFILEINFO g_file_info;
extern int g_file_info_num;

extern const char *infile[INFILE_NUM];

int get_file_size(const char *filename);
int strhextoint(const char *str);
int parse_hw_conf(const char *filename);
int match(void);
int mod_probe(int i);

#endif
