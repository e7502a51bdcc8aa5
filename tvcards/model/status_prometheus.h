// SPDX-License-Identifier: GPL-2.0-or-later
// The status as metrics in Prometheus' text exposition format, for
// node_exporter's textfile collector: per card and per link, with the times
// of the files the boot writes and the kernel's alias list beside them.
#ifndef TVCARDS_STATUS_PROMETHEUS_H
#define TVCARDS_STATUS_PROMETHEUS_H

#include <string>

#include "model/status.h"

namespace tvcards
{

// What the metrics give besides the status: when the files were written
// (whether or not a card names them), and the boot jobs where no card
// carries them.
struct StatusFiles {
	FileTime hwconf;
	FileTime script;
	FileTime tables[INFILE_NUM];
	FileTime kernel_aliases; // the running kernel's modules.alias
	FileTime detected; // the init script's mark of a detection
	// Whether each table is the one tvcards update would make now; not
	// known when update's sources cannot be read.
	bool tables_checked = false;
	bool up_to_date[INFILE_NUM] = {};
	JobsLink jobs;
};

// Reads the files' times under S's root and plans an update from
// PCI_IDS, writing nothing; asks systemd for the boot jobs only where no
// card holds them already and ASK_SYSTEMD says it may.
StatusFiles read_status_files(const Status &s, const std::string &pci_ids,
			      bool ask_systemd);

std::string status_prometheus(const Status &s, const StatusFiles &f);

// VALUE as a label value: backslash, double quote and line feed escaped as
// the format asks, any other control byte and any byte that is not part of
// UTF-8 as '?'.
std::string label_value(const std::string &value);

} // namespace tvcards

#endif
