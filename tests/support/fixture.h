// SPDX-License-Identifier: GPL-2.0-or-later
// Fixture files built from field values: card tables through the program's
// own record types, and hardware configuration blocks in the system's
// layout.
#ifndef TVDETECT_TEST_FIXTURE_H
#define TVDETECT_TEST_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "checktv.h"
#include "detect_module.h"

struct Card {
	int32_t vendor;
	int32_t device;
	int32_t subvendor;
	int32_t subdevice;
	std::string name;
};

// One 332-byte record with the identifiers and name of CARD.
std::string card_record(const Card &card);

// A table of CARDS whose header announces INFONUM records (by default as
// many as there are cards).
std::string card_table(const std::vector<Card> &cards);
std::string card_table(const std::vector<Card> &cards, int32_t infonum);

// One device block as the system writes it: a "-" separator, class, bus,
// driver and description lines, the four identifier lines and the PCI
// location. The identifiers are given as hexadecimal text.
std::string hw_block(const std::string &cls, const std::string &driver,
		     const std::string &desc, const std::string &vendor,
		     const std::string &device, const std::string &subvendor,
		     const std::string &subdevice);

// Just the four identifier lines.
std::string id_lines(const std::string &vendor, const std::string &device,
		     const std::string &subvendor,
		     const std::string &subdevice);

// Real devices for realistic fixtures.
namespace dev
{
extern const Card bt878_wintv; // 109e:036e 0070:13eb
extern const Card cx23880_wintv; // 14f1:8800 0070:3401
extern const Card saa7134_generic; // 1131:7134 1131:0000
extern const Card saa7133_asus; // 1131:7133 1043:4843
} // namespace dev

// hwconf text of a small desktop: host bridge, VGA, network, audio, USB.
std::string desktop_hwconf();
// The same desktop with a card's block added.
std::string desktop_hwconf_with(const Card &card);

#endif
