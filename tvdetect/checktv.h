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
#include <cstdio>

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

// The keys of a device's group, in the order of its lines.
#define HW_KEY_NUM 4
extern const char *const hw_conf_key[HW_KEY_NUM];

// A line is judged by its first HW_LINE_SIZE - 1 characters; the rest of a
// longer line is passed over.
#define HW_LINE_SIZE 256

// The file is read a large block at a time and each line is taken from the
// block where it lies. The fuzzing build makes the block small, so that
// short inputs cross its edges as often as a large file does.
#ifndef TVDETECT_READ_BLOCK
#define HW_READ_BLOCK 262144
#else
#define HW_READ_BLOCK TVDETECT_READ_BLOCK
#endif
static_assert(HW_READ_BLOCK >= 2 * HW_LINE_SIZE, "a block holds a line");

// A group of key lines as the reader ends it: whole, which makes an entry
// of the hardware list (keys is HW_KEY_NUM), or dropped, broken by a line
// that is not its next key line or cut off by the end of the file (keys is
// the number of its key lines read, hw_conf_key[keys] the key that was
// expected, and the identifiers not read are 0).
typedef struct _hw_conf_group_ {
	int32_t vendor;
	int32_t device;
	int32_t subvendor;
	int32_t subdevice;
	int32_t keys;
	int32_t line; // of its vendorId line, from 1; 0 when not counted
	int32_t broken_at; // dropped: the line that broke it; 0 at the end
} HWCONFGROUP, *PHWCONFGROUP;

static_assert(sizeof(HWCONFGROUP) == 28, "group is 28 bytes");
static_assert(offsetof(HWCONFGROUP, keys) == 16, "group layout");

// The reader's place in a hardware configuration file open as fp.
typedef struct _hw_conf_reader_ {
	FILE *fp;
	char *pos; // first byte not yet taken
	char *end; // end of the bytes read so far
	char *counted; // line feeds are counted up to here
	int32_t count_lines; // whether lines are counted at all
	int32_t line; // the number of the line that counted is in
	int32_t in_tail; // pos is within a long line, past its judged part
	int32_t at_end; // the stream gave all it has
	int32_t failed; // and ended with a read error: its errno
	HWCONFGROUP group; // the group being read
	char buf[HW_READ_BLOCK];
} HWCONFREADER, *PHWCONFREADER;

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
// parse_hw_conf on the stream fp, filesize bytes long as it was found
// before it was read; the caller opens and closes fp.
int read_hw_conf(FILE *fp, int filesize);
// Sets r to read the stream fp from its start, counting lines when
// count_lines is not 0; the caller opens and closes fp.
void start_hw_conf(PHWCONFREADER r, FILE *fp, int count_lines);
// The next group of key lines, whole or dropped, in *group: returns 1, or
// 0 when the file holds no more (its end, or a read error in r->failed).
int next_hw_conf_group(PHWCONFREADER r, PHWCONFGROUP group);
// The table reader: reads filename into the card list, or the stream fp
// (the caller opens and closes it) of size bytes. 1, or -1 when the table
// gives no card.
int parse_set_file(const char *filename);
int read_set_file(FILE *fp, int64_t size);
void release_card_list(void);
int match(void);
// The detection run keeps match's index of the hardware list from one
// family to the next (keep 1) and lets it go at its end (keep 0).
void keep_hw_index(int keep);
int mod_probe(int i);

#endif
