// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the systems the benchmark runs tvdetect on, under a directory that
// stands for /etc:
//
//   make_system realistic DIR   a desktop with 40 devices, one of them a
//                               SAA7134 TV card, and the three card tables
//                               with a few hundred cards each; family 2
//                               matches, so every table is read.
//   make_system large DIR MIB [CARDS]
//                               a hardware list of MIB MiB of device blocks
//                               (about 220,000 for 50) with no TV card, and
//                               with CARDS, three card tables of CARDS cards
//                               each, none of them installed.
//   make_system repeat DIR TIMES
//                               rewrites the three tables under DIR with
//                               each one's records TIMES over.
//   make_system grow DIR DEVICES CARDS
//                               DEVICES device blocks of many different
//                               subsystems, no TV card, and three tables of
//                               CARDS cards each.
//
// The output is the same on every run: the identifiers come from fixed
// lists and a fixed-seed generator.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "checktv.h"
#include "etc_path.h"
#include "facts.h"

namespace
{

struct Device {
	const char *cls;
	const char *driver;
	const char *desc;
	unsigned vendor, device, subvendor, subdevice;
};

// Devices of ordinary desktops, none of them a TV card.
const Device desktop[] = {
	{ "HOST", "unknown",
	  "Intel Corporation|82G33/G31 Express DRAM Controller", 0x8086, 0x29c0,
	  0x1043, 0x8276 },
	{ "VIDEO", "nvidia", "nVidia Corporation|G84 [GeForce 8600 GT]", 0x10de,
	  0x0402, 0x1458, 0x344c },
	{ "NETWORK", "r8169",
	  "Realtek Semiconductor|RTL8111/8168B PCI Express Gigabit Ethernet",
	  0x10ec, 0x8168, 0x1043, 0x81aa },
	{ "AUDIO", "snd-hda-intel",
	  "Intel Corporation|82801I (ICH9 Family) HD Audio Controller", 0x8086,
	  0x293e, 0x1043, 0x829f },
	{ "USB", "uhci-hcd",
	  "Intel Corporation|82801I (ICH9 Family) USB UHCI Controller #4",
	  0x8086, 0x2937, 0x1043, 0x8277 },
	{ "USB", "ehci-hcd",
	  "Intel Corporation|82801I (ICH9 Family) USB2 EHCI Controller #1",
	  0x8086, 0x293a, 0x1043, 0x8277 },
	{ "IDE", "ata_piix",
	  "Intel Corporation|82801IB (ICH9) 2 port SATA Controller", 0x8086,
	  0x2926, 0x1043, 0x8277 },
	{ "OTHER", "unknown", "Intel Corporation|82801 PCI Bridge", 0x8086,
	  0x244e, 0, 0 },
	{ "NETWORK", "e1000", "Intel Corporation|82540EM Gigabit Ethernet",
	  0x8086, 0x100e, 0x8086, 0x001e },
	{ "AUDIO", "snd-emu10k1", "Creative Labs|SB Live! EMU10k1", 0x1102,
	  0x0002, 0x1102, 0x8064 },
	{ "OTHER", "unknown", "Intel Corporation|82801I (ICH9 Family) SMBus",
	  0x8086, 0x2930, 0x1043, 0x8277 },
	{ "FIREWIRE", "ohci1394",
	  "VIA Technologies, Inc.|VT6306 Fire II IEEE 1394", 0x1106, 0x3044,
	  0x1043, 0x808a },
};
const size_t desktop_num = sizeof(desktop) / sizeof(desktop[0]);

// The installed TV card, and the record of it in the family 2 table.
const Device tv_card = {
	"VIDEO",
	"saa7134",
	"Philips Semiconductors|SAA7134/SAA7135HL Video Broadcast Decoder",
	0x1131,
	0x7134,
	0x153b,
	0x1142
};

struct Family {
	const char *file;
	const char *maker_name;
	unsigned vendor;
	unsigned devices[4];
	int cards;
};

const Family families[] = {
	{ TVDETECT_FAMILY0_TABLE,
	  "Bt8xx",
	  0x109e,
	  { 0x0350, 0x0351, 0x036e, 0x036f },
	  300 },
	{ TVDETECT_FAMILY1_TABLE,
	  "CX2388x",
	  0x14f1,
	  { 0x8800, 0x8800, 0x8800, 0x8802 },
	  260 },
	{ TVDETECT_FAMILY2_TABLE,
	  "SAA713x",
	  0x1131,
	  { 0x7130, 0x7133, 0x7134, 0x7134 },
	  320 },
};

struct Maker {
	unsigned id;
	const char *name;
};

// Subsystem vendors that make TV cards.
const Maker makers[] = {
	{ 0x0070, "Hauppauge" }, { 0x1002, "ATI" },
	{ 0x107d, "Leadtek" },	 { 0x11bd, "Pinnacle" },
	{ 0x1461, "AVerMedia" }, { 0x185b, "Compro" },
	{ 0x17de, "KWorld" },	 { 0x18ac, "DViCO" },
	{ 0x1043, "ASUS" },	 { 0x5168, "LifeView" },
	{ 0x144f, "Askey" },	 { 0x10fc, "I-O Data" },
	{ 0x7063, "pcHDTV" },	 { 0x1421, "ADS Tech" },
	{ 0x0919, "Tiger" },
};
const size_t makers_num = sizeof(makers) / sizeof(makers[0]);

uint32_t seed = 20061220;

uint32_t next_random(void)
{
	seed = seed * 1103515245u + 12345u;
	return seed >> 8;
}

void make_dir(const std::string &path)
{
	if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
		perror(path.c_str());
		exit(1);
	}
}

FILE *open_out(const std::string &path)
{
	FILE *fp = fopen(path.c_str(), "w");

	if (fp == NULL) {
		perror(path.c_str());
		exit(1);
	}
	return fp;
}

void close_out(FILE *fp, const std::string &path)
{
	if (ferror(fp) || fclose(fp) != 0) {
		fprintf(stderr, "%s: write failed\n", path.c_str());
		exit(1);
	}
}

// One device block as the system's hardware configuration file holds it.
void put_block(FILE *fp, const Device &d, unsigned bus, unsigned slot)
{
	fprintf(fp,
		"-\nclass: %s\nbus: PCI\ndetached: 0\ndriver: %s\n"
		"desc: \"%s\"\nvendorId: %04x\ndeviceId: %04x\n"
		"subVendorId: %04x\nsubDeviceId: %04x\npciType: 1\n"
		"pcidom:    0\npcibus:  %x\npcidev:  %x\npcifn:  %x\n",
		d.cls, d.driver, d.desc, d.vendor, d.device, d.subvendor,
		d.subdevice, bus, slot & 0x1f, (slot >> 5) & 7);
}

void put_input_devices(FILE *fp)
{
	fputs("-\nclass: KEYBOARD\nbus: KEYBOARD\ndetached: 0\n"
	      "device: console\ndriver: keytable\ndesc: \"Keyboard\"\n"
	      "-\nclass: MOUSE\nbus: PSAUX\ndetached: 0\ndevice: input/mice\n"
	      "driver: genericwheelps/2\ndesc: \"Generic Mouse (PS/2)\"\n",
	      fp);
}

void put_table(const std::string &path, const Family &f, int cards,
	       bool with_tv_card)
{
	FILE *fp = open_out(path);
	TVSETFILEHEAD head;
	TVSETFILEINFO rec;
	int i;

	memset(&head, 0, sizeof(head));
	head.infonum = cards;
	snprintf(head.info, sizeof(head.info), "%s cards", f.maker_name);
	fwrite(&head, sizeof(head), 1, fp);
	for (i = 0; i < cards; i++) {
		const Maker &m = makers[next_random() % makers_num];

		memset(&rec, 0, sizeof(rec));
		rec.sign = 0x5456;
		rec.vendor = (int32_t)f.vendor;
		rec.device = (int32_t)f.devices[next_random() % 4];
		rec.subvendor = (int32_t)m.id;
		rec.subdevice = (int32_t)(next_random() & 0xffff);
		// The card actually installed, near the end of its table.
		if (with_tv_card && i == cards - 7) {
			rec.device = (int32_t)tv_card.device;
			rec.subvendor = (int32_t)tv_card.subvendor;
			rec.subdevice = (int32_t)tv_card.subdevice;
		}
		snprintf(rec.cardname, sizeof(rec.cardname), "%s %s model %04x",
			 m.name, f.maker_name, (unsigned)rec.subdevice);
		snprintf(rec.desc, sizeof(rec.desc), "%s TV tuner card",
			 m.name);
		snprintf(rec.tvstandard, sizeof(rec.tvstandard), "%s",
			 i % 3 == 0 ? "NTSC" : "PAL");
		snprintf(rec.drivername, sizeof(rec.drivername), "%s", f.file);
		rec.pcitype = 1;
		fwrite(&rec, sizeof(rec), 1, fp);
	}
	close_out(fp, path);
}

void realistic(const std::string &dir)
{
	std::string hwconf = dir + "/" + in_etc(TVDETECT_HWCONF);
	FILE *fp;
	unsigned i;

	make_dir(dir + "/" + in_etc(TVDETECT_HWCONF_DIR));
	make_dir(dir + "/" + in_etc(TVDETECT_TABLE_DIR));
	make_dir(dir + "/" + in_etc(TVDETECT_START_SCRIPT_DIR));
	fp = open_out(hwconf);
	put_input_devices(fp);
	// 38 PCI devices: the TV card among the desktop's own.
	for (i = 0; i < 37; i++)
		put_block(fp, desktop[i % desktop_num], i / 8, i * 3 + 1);
	put_block(fp, tv_card, 5, 9);
	close_out(fp, hwconf);
	for (i = 0; i < 3; i++)
		put_table(dir + "/" + in_etc(TVDETECT_TABLE_DIR) + "/" +
				  families[i].file,
			  families[i], families[i].cards, i == 2);
}

FILE *open_large(const std::string &dir)
{
	FILE *fp;

	make_dir(dir + "/" + in_etc(TVDETECT_HWCONF_DIR));
	make_dir(dir + "/" + in_etc(TVDETECT_TABLE_DIR));
	make_dir(dir + "/" + in_etc(TVDETECT_START_SCRIPT_DIR));
	fp = open_out(dir + "/" + in_etc(TVDETECT_HWCONF));
	put_input_devices(fp);
	return fp;
}

void put_tables(const std::string &dir, int cards)
{
	unsigned i;

	for (i = 0; cards > 0 && i < 3; i++)
		put_table(dir + "/" + in_etc(TVDETECT_TABLE_DIR) + "/" +
				  families[i].file,
			  families[i], cards, false);
}

void large(const std::string &dir, long mib, int cards)
{
	long want = mib * 1024 * 1024;
	unsigned n = 0;
	FILE *fp = open_large(dir);

	while (ftell(fp) < want) {
		put_block(fp, desktop[next_random() % desktop_num], n >> 8, n);
		n++;
	}
	close_out(fp, dir + "/" + in_etc(TVDETECT_HWCONF));
	put_tables(dir, cards);
	printf("%u\n", n);
}

void grow(const std::string &dir, long devices, int cards)
{
	FILE *fp = open_large(dir);
	long n;

	// Subsystem identifiers of their own, so that an index of the list
	// holds nearly as many keys as there are devices.
	for (n = 0; n < devices; n++) {
		Device d = desktop[next_random() % desktop_num];

		d.subdevice = next_random() & 0xffff;
		put_block(fp, d, (unsigned)n >> 8, (unsigned)n);
	}
	close_out(fp, dir + "/" + in_etc(TVDETECT_HWCONF));
	put_tables(dir, cards);
}

bool repeat_table(const std::string &path, long times)
{
	std::string bytes;
	TVSETFILEHEAD head;
	char buf[65536];
	size_t n, records;
	FILE *fp = fopen(path.c_str(), "rb");

	if (fp == NULL)
		return false;
	while ((n = fread(buf, 1, sizeof(buf), fp)) > 0)
		bytes.append(buf, n);
	fclose(fp);
	if (bytes.size() < sizeof(head))
		return false;
	memcpy(&head, bytes.data(), sizeof(head));
	records = (bytes.size() - sizeof(head)) / sizeof(TVSETFILEINFO);
	if (head.infonum <= 0 || (size_t)head.infonum > records)
		return false;
	records = (size_t)head.infonum;
	head.infonum = (int32_t)(records * (size_t)times);
	fp = open_out(path);
	fwrite(&head, sizeof(head), 1, fp);
	for (long i = 0; i < times; i++)
		fwrite(bytes.data() + sizeof(head), sizeof(TVSETFILEINFO),
		       records, fp);
	close_out(fp, path);
	return true;
}

// A positive number of at most MAX, or -1.
long number(const char *text, long max)
{
	char *end;
	long n = strtol(text, &end, 10);

	if (*end != '\0' || n <= 0 || n > max)
		return -1;
	return n;
}

} // namespace

int main(int argc, char *argv[])
{
	long a, b;

	if (argc == 3 && strcmp(argv[1], "realistic") == 0) {
		realistic(argv[2]);
		return 0;
	}
	if ((argc == 4 || argc == 5) && strcmp(argv[1], "large") == 0) {
		a = number(argv[3], 4096);
		b = argc == 5 ? number(argv[4], 100000) : 0;
		if (a > 0 && b >= 0) {
			large(argv[2], a, (int)b);
			return 0;
		}
	}
	if (argc == 4 && strcmp(argv[1], "repeat") == 0) {
		a = number(argv[3], 1000);
		for (const Family &f : families)
			if (a < 0 ||
			    !repeat_table(std::string(argv[2]) + "/" +
						  in_etc(TVDETECT_TABLE_DIR) +
						  "/" + f.file,
					  a)) {
				fprintf(stderr, "%s: cannot repeat %s\n",
					argv[0], f.file);
				return 1;
			}
		return 0;
	}
	if (argc == 5 && strcmp(argv[1], "grow") == 0) {
		a = number(argv[3], 10000000);
		b = number(argv[4], 100000);
		if (a > 0 && b > 0) {
			grow(argv[2], a, (int)b);
			return 0;
		}
	}
	fprintf(stderr,
		"usage: %s realistic DIR | large DIR MIB [CARDS] | "
		"repeat DIR TIMES | grow DIR DEVICES CARDS\n",
		argv[0]);
	return 2;
}
