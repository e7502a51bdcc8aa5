// SPDX-License-Identifier: GPL-2.0-or-later
// A card table as a whole file: header, every complete record, and the bytes
// after them, so that a table can be taken apart and put back unchanged.
#ifndef TVCARDS_TABLE_H
#define TVCARDS_TABLE_H

#include <string>
#include <vector>

#include "checktv.h"

struct CardTable {
	TVSETFILEHEAD head;
	// Every complete record in the file, whether or not the header's
	// count reaches it.
	std::vector<TVSETFILEINFO> records;
	// Whatever follows the last complete record.
	std::string trailing;
};

// A header announcing no records, with a clear info field.
CardTable empty_table();

// Splits BYTES into a table; false when they do not hold a whole header.
bool split_table(const std::string &bytes, CardTable &table);
std::string join_table(const CardTable &table);

// The most that read_whole_file reads. The largest default table is a few
// hundred records of 332 bytes, pci.ids and modules.alias are a few MB:
// anything beyond this is not one of them, and is refused before it fills
// the memory.
const size_t input_limit = (size_t)16 << 20;
extern const char input_limit_text[];

// Reads a whole file, or standard input for "-"; ERR gets the reason when
// it cannot. A file that is not a regular one (a directory, a device, a
// FIFO) or one larger than input_limit is refused at once; standard input
// is read until it passes the limit.
bool read_whole_file(const std::string &path, std::string &bytes,
		     std::string &err);

// Writes BYTES to a temporary file beside PATH, renames it over PATH and
// syncs the directory, so that PATH never holds half a table and the new
// one is still there after a crash.
bool replace_file(const std::string &path, const std::string &bytes,
		  std::string &err);

// The two halves of replace_file, for several files that are to change
// together: write each beside its PATH into TMP, then rename them all.
// rename_temp_file empties TMP once it is renamed; remove_temp_file
// removes one that is left.
bool write_temp_file(const std::string &path, const std::string &bytes,
		     std::string &tmp, std::string &err);
bool rename_temp_file(std::string &tmp, const std::string &path,
		      std::string &err);
void remove_temp_file(std::string &tmp);
// Syncs the directory that holds PATH, so that a rename in it lasts.
bool sync_dir_of(const std::string &path, std::string &err);

// One file of a set that replace_files changes together. OLD, when KNOWN,
// is what PATH holds now (EXISTED false: there is no PATH), so that the file
// can be put back should a later one of the set fail.
struct FileChange {
	std::string path;
	std::string bytes;
	bool known = false;
	bool existed = false;
	std::string old;
};

// Writes every file of SET beside its path, and renames them only when all
// are written; then syncs their directory, which is the same for all.
// Should a rename fail, the files renamed before it get back what they held
// where that is known. False, with the index of the file that failed in
// FAILED, on any failure.
bool replace_files(const std::vector<FileChange> &set, size_t &failed,
		   std::string &err);

// The four identifiers as lspci -n shows them: "109e:036e 0070:13eb", with *
// for a sub-identifier that is not given.
std::string ids_text(int32_t vendor, int32_t device, int32_t subvendor,
		     int32_t subdevice);
std::string hex_id(int32_t id);
// The value of one hexadecimal digit, or -1.
int hex_value(char c);

// Length of a fixed-width text field up to its first zero byte.
std::string field_text(const char *field, size_t width);

#endif
