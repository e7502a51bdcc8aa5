// SPDX-License-Identifier: GPL-2.0-or-later
#include "fixture.h"

#include <cstdio>
#include <cstring>

// Copies the record's memory as it stands, so layout and byte order are those of the machine
// running the tests.
std::string card_record(const Card &card)
{
	TVSETFILEINFO rec;
	// Clears padding and the unused end of the name as well, so equal cards give equal bytes.
	memset(&rec, 0, sizeof(rec));
	// A name longer than the field is cut, and the field still ends in a zero byte.
	snprintf(rec.cardname, sizeof(rec.cardname), "%s", card.name.c_str());
	rec.vendor = card.vendor;
	rec.device = card.device;
	rec.subvendor = card.subvendor;
	rec.subdevice = card.subdevice;
	// The length is passed explicitly because the record holds zero bytes, which would end a plain
	// C string.
	return std::string(reinterpret_cast<const char *>(&rec), sizeof(rec));
}

// INFONUM is not checked against CARDS, so a test can announce 102 records and supply two.
std::string card_table(const std::vector<Card> &cards, int32_t infonum)
{
	TVSETFILEHEAD head;
	memset(&head, 0, sizeof(head));
	head.infonum = infonum;
	std::string bytes(reinterpret_cast<const char *>(&head), sizeof(head));
	for (const Card &c : cards)
		bytes += card_record(c);
	return bytes;
}

std::string card_table(const std::vector<Card> &cards)
{
	return card_table(cards, (int32_t)cards.size());
}

// The values go in unchecked, so malformed text can be tested too. The closing line feed lets
// results be joined directly.
std::string id_lines(const std::string &vendor, const std::string &device,
		     const std::string &subvendor, const std::string &subdevice)
{
	return "vendorId: " + vendor + "\ndeviceId: " + device +
	       "\nsubVendorId: " + subvendor + "\nsubDeviceId: " + subdevice +
	       "\n";
}

std::string hw_block(const std::string &cls, const std::string &driver,
		     const std::string &desc, const std::string &vendor,
		     const std::string &device, const std::string &subvendor,
		     const std::string &subdevice)
{
	// The identifier lines stay together: the reader's cases expect a group to be dropped when
	// another line falls inside it.
	return "-\nclass: " + cls +
	       "\nbus: PCI\ndetached: 0\ndriver: " + driver + "\ndesc: \"" +
	       desc + "\"\n" + id_lines(vendor, device, subvendor, subdevice) +
	       "pciType: 1\npcidom:    0\npcibus:  1\npcidev:  6\npcifn:  0\n";
}

namespace dev
{
// A const at namespace scope is private to its source unless declared extern first, so the
// declarations in fixture.h must be seen before these.
const Card bt878_wintv = { 0x109e, 0x036e, 0x0070, 0x13eb, "Hauppauge WinTV" };
const Card cx23880_wintv = { 0x14f1, 0x8800, 0x0070, 0x3401,
			     "Hauppauge WinTV 34xxx models" };
const Card saa7134_generic = { 0x1131, 0x7134, 0x1131, 0x0000,
			       "Philips SAA7134 reference design" };
const Card saa7133_asus = { 0x1131, 0x7133, 0x1043, 0x4843, "ASUS TV-FM 7133" };
} // namespace dev

// Four digits is a minimum, not a limit: 0x70 gives "0070", while a negative value gives eight
// digits.
static std::string hex4(int32_t v)
{
	char buf[16];
	snprintf(buf, sizeof(buf), "%04x", (unsigned)v);
	return buf;
}

// Other tests rely on the number and order of these five blocks: hwconf_cases.cpp lists their
// identifiers in this order, and growing_file_test.cpp expects five entries.
std::string desktop_hwconf()
{
	return hw_block("HOST", "unknown",
			"Intel Corporation|82G33/G31 Express DRAM Controller",
			"8086", "29c0", "1043", "8276") +
	       hw_block("VIDEO", "nvidia",
			"nVidia Corporation|G84 [GeForce 8600 GT]", "10de",
			"0402", "1458", "344c") +
	       hw_block("NETWORK", "r8169",
			"Realtek Semiconductor|RTL8111/8168B PCI Express "
			"Gigabit Ethernet",
			"10ec", "8168", "1043", "81aa") +
	       hw_block("AUDIO", "snd-hda-intel",
			"Intel Corporation|82801I (ICH9 Family) HD Audio "
			"Controller",
			"8086", "293e", "1043", "829f") +
	       hw_block("USB", "uhci-hcd",
			"Intel Corporation|82801I (ICH9 Family) USB UHCI "
			"Controller #4",
			"8086", "2937", "1043", "8277");
}

std::string desktop_hwconf_with(const Card &card)
{
	// The card comes last, so it is the sixth entry after the desktop's five.
	return desktop_hwconf() + hw_block("VIDEO", "unknown", card.name,
					   hex4(card.vendor), hex4(card.device),
					   hex4(card.subvendor),
					   hex4(card.subdevice));
}
