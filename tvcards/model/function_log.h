// SPDX-License-Identifier: GPL-2.0-or-later
// What the kernel's log tells of a TV card's DVB frontends and its tuner:
// the DVB modules attaching a frontend or failing to, dvb-core registering
// it, the tuner module finding a tuner on the card's I2C bus and the tuner
// type it was given, and what the card's own driver says of its tuner.
#ifndef TVCARDS_FUNCTION_LOG_H
#define TVCARDS_FUNCTION_LOG_H

#include <map>
#include <string>
#include <vector>

#include "model/kmsg.h"

namespace tvcards
{

enum class FnRole {
	cx8802_probe, // the MPEG function of a cx88 card, by address
	cx8802_register, // a cx8802 sub-driver registers: its probes follow
	dvb_probe, // the DVB module takes a card (cx88: the next in turn)
	dvb_failed, // the DVB module could not attach a frontend
	frontend, // dvb-core registered a frontend for a device
	tuner_found, // the tuner module took an I2C client
	tuner_not_set, // the tuner module was asked to tune with no type
	tuner_set, // a tuner type set on an I2C client, with its name
	tuner_invalid, // a tuner type the tuner modules do not know
	driver_tuner, // the card's driver names the tuner type
	driver_no_tuner, // the card's driver has no tuner type, or no known
};

// As the board link's patterns: the module's printk format (the level
// digit first; none for a device's message, whose level is elsewhere), a
// regular expression for the line it prints, sample values and what
// dev_printk puts before it.
struct FnPattern {
	FnRole role;
	const char *module; // the module file's name, vmlinux for the kernel's
	const char *format;
	const char *regex;
	std::vector<const char *> sample;
	const char *prefix;
};

const std::vector<FnPattern> &function_patterns();
bool function_pattern_matches(size_t i, const std::string &line);

struct LoggedFrontend {
	int adapter = -1, frontend = -1;
	std::string name; // the frontend's own: "Conexant CX22702 DVB-T"
	unsigned long long seq = 0;
};

struct LoggedDvb {
	bool probed = false; // the DVB module took the card
	std::string failure; // what it said when it attached no frontend
	std::vector<LoggedFrontend> frontends;
	unsigned long long seq = 0;
};

struct LoggedTuner {
	int found = -2; // the type the tuner module found it with
	std::string modes; // " Radio TV"
	bool not_set = false;
	int type = -2; // the type set on it, -2 for none
	std::string name;
	std::string invalid; // what was said of a type not known
	int invalid_type = -2;
	unsigned long long seq = 0;
};

struct DriverTuner {
	bool told = false;
	int type = -2;
	std::string problem; // "tuner absent", "Can't determine tuner ..."
	unsigned long long seq = 0;
};

struct FunctionLog {
	std::map<std::string, LoggedDvb> dvb; // by PCI address (cx88: .2)
	std::map<std::string, LoggedTuner> tuners; // by I2C client: 1-0061
	// The card's driver on its tuner, by the instance it names:
	// "saa7134[0]", "bttv0".
	std::map<std::string, DriverTuner> driver;
};

FunctionLog parse_function_log(const std::vector<KmsgRecord> &records);

} // namespace tvcards

#endif
