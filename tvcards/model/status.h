// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the TV cards of a running system work, link by link: from the PCI
// bus through the hardware list, the card table, the start script, the boot
// jobs and the driver to the device nodes. Each link has a file of its own
// in status/; the chain and the verdict are status.cpp's.
#ifndef TVCARDS_STATUS_H
#define TVCARDS_STATUS_H

#include <ctime>
#include <string>
#include <vector>

#include "model/status/card.h"
#include "shared/error.h"

namespace tvcards
{

// not_known: nothing is broken, but a piece that decides cannot be read.
enum class Verdict { works, no_card, broken, not_known };

struct Status {
	std::string root;
	std::string bus_error; // the bus cannot be read: why
	std::string kernel; // the running kernel's release
	std::string kernel_error;
	std::string names_error; // PCI names cannot be shown: why
	// Sources that decide which functions are TV cards and cannot be
	// read, each with why: those kept from this user, which root reads.
	std::vector<std::string> unread;
	// What else of them cannot be read, each with why: a kernel without
	// its modules' list loads no TV driver, a table that cannot be read
	// names no card to tvdetect either, a line of a PCI class no record
	// can hold. Notes; they leave the verdict as it is.
	std::vector<std::string> notes;
	// Where the status cannot be told, what to do so that it can.
	std::string advice;
	std::vector<CardStatus> cards;
	Verdict verdict = Verdict::no_card;
	int exit_status = 0;
};

struct StatusSources {
	std::string root = "/";
	std::string pci_ids; // for where a record came from
	bool ask_systemd = true;
};

// Reads everything into S and writes nothing; a piece that cannot be read
// is a state of its link. An Error only when nothing can be told (the root
// cannot be opened).
Error read_status(const StatusSources &src, Status &s);

std::string status_text(const Status &s);
// The verdict's word on card C, judged along CHAIN: "0000:00:05.0 works for
// video and radio; no sound: ...".
std::string card_verdict(const CardStatus &c,
			 const std::vector<const LinkType *> &chain);
std::string status_json(const Status &s);

// "2026-12-21 13:05:52", local time (or as FORMAT, strftime's).
std::string time_text(time_t t, const char *format = "%Y-%m-%d %H:%M:%S");
// "crw-rw----"
std::string mode_text(unsigned mode);

} // namespace tvcards

#endif
