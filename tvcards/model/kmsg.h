// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel's log as /dev/kmsg gives it: one record a read, "PRIO,SEQ,
// USEC,FLAGS;MESSAGE" with bytes below space, above '~' and backslashes
// written \xNN, then its dictionary, a line " KEY=VALUE" each.
#ifndef TVCARDS_KMSG_H
#define TVCARDS_KMSG_H

#include <string>
#include <vector>

namespace tvcards
{

struct KmsgRecord {
	int level = 0; // the priority's low three bits: 6 info, 4 warning
	// The rest: 0 for the kernel's own records; what a program writes
	// to /dev/kmsg gets another (1, user) and is no driver's word.
	int facility = 0;
	unsigned long long seq = 0;
	unsigned long long usec = 0; // since the boot
	std::string message; // decoded; lines may be joined by '\n'
	std::string device; // the dictionary's DEVICE=, "+pci:0000:00:05.0"
};

// The records in TEXT, which holds whole records one after the other;
// lines that are not records are passed over, and so are the records of
// another facility than the kernel's.
std::vector<KmsgRecord> parse_kmsg(const std::string &text);

struct KmsgRead {
	std::string path;
	std::string error; // it cannot be read: why
	bool root_can_tell = false; // refused to this user
	std::vector<KmsgRecord> records;
};

// The running kernel's log from PATH, read without blocking, or (PLAIN)
// a regular file of such records, as under another root.
KmsgRead read_kmsg(const std::string &path, bool plain);

} // namespace tvcards

#endif
