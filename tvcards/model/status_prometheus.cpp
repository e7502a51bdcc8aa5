// SPDX-License-Identifier: GPL-2.0-or-later
// The status as Prometheus metrics. Every link and state is a series of
// its own with the value 0 or 1, so that a series never comes and goes with
// the state; the cards' addresses, boards and the kernel's release are the
// only label values that come from the system, and each machine has few.
#include "model/status_prometheus.h"

#include <sys/stat.h>

#include "detect_module.h"
#include "families.h"
#include "model/pcinames.h"
#include "model/status/link_type.h"
#include "model/status/metrics.h"
#include "model/table.h"
#include "model/update.h"
#include "shared/ids.h"
#include "shared/marks.h"

namespace tvcards
{

namespace
{

// cards_text() gives each link one series per state in this list; a state left out would have no
// series even while a link is in it.
const LinkState states[] = { LinkState::ok, LinkState::broken,
			     LinkState::unknown, LinkState::absent };

// For a symbolic link, lstat gives the time of the link itself and not of its target. Where it
// fails for whatever reason, the time is returned as constructed, without the cause.
FileTime file_time(const std::string &path)
{
	struct stat st;
	FileTime t;

	if (lstat(path.c_str(), &st) == 0) {
		t.known = true;
		t.time = st.st_mtime;
	}
	return t;
}

// The length of the UTF-8 sequence at S[I], or 0 where none starts there.
size_t utf8_length(const std::string &s, size_t i)
{
	// Plain char may be signed, and a byte such as 0xc3 would then be negative and miss each range
	// below.
	const unsigned char c = (unsigned char)s[i];
	size_t n;
	unsigned min;

	if (c < 0x80)
		return 1;
	// The lead bytes 0xc0 and 0xc1 could only start overlong forms of ASCII, and those above 0xf4
	// only code points past U+10FFFF; they fall through to 0, as does a continuation byte with no
	// lead.
	if (c >= 0xc2 && c <= 0xdf) {
		n = 2;
		min = 0x80;
	} else if (c >= 0xe0 && c <= 0xef) {
		n = 3;
		min = 0x800;
	} else if (c >= 0xf0 && c <= 0xf4) {
		n = 4;
		min = 0x10000;
	} else {
		return 0;
	}
	// A sequence cut off by the end of the string is refused before its missing bytes are read.
	if (i + n > s.size())
		return 0;
	// The shift leaves just the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three,
	// 0x07 for four. The bytes c3 a9 give 3, then 3 << 6 | 0x29, which is 0xe9.
	unsigned cp = c & (0x7f >> n);
	for (size_t k = 1; k < n; k++) {
		const unsigned char d = (unsigned char)s[i + k];
		if ((d & 0xc0) != 0x80)
			return 0;
		cp = cp << 6 | (d & 0x3f);
	}
	// Refuses what has the right shape but is not valid: an overlong form (e0 80 af gives 0x2f,
	// below 0x800), a value past the last code point, and the surrogates.
	if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
		return 0;
	return n;
}

// The board as the card table names it, else as pci.ids does.
std::string board_of(const CardStatus &c)
{
	// Record 0 means that no record of the card table is held, so the names come from the PCI
	// identifiers: the subsystem first, the plain device where that has no name.
	if (c.table.record != 0)
		return field_text(c.table.rec.cardname,
				  sizeof(c.table.rec.cardname));
	const PciFunction &f = c.fn;
	std::string name = pci_subsystem_name(f.vendor, f.device, f.subvendor,
					      f.subdevice);
	return name.empty() ? pci_device_name(f.vendor, f.device) : name;
}

// A status that could be told: the bus was read and the verdict is one of
// those that say how the cards are.
bool told(const Status &s)
{
	// The exit status counts as well as the verdict: above 1, the status is not told even where
	// the verdict is one of the three.
	return s.bus_error.empty() && s.exit_status <= 1 &&
	       (s.verdict == Verdict::works || s.verdict == Verdict::no_card ||
		s.verdict == Verdict::broken);
}

std::string cards_text(const Status &s)
{
	const std::vector<const LinkType *> &chain = status_chain();
	MetricFamily info(
		"tvdetect_card_info",
		"A TV card on the PCI bus: its family, the driver that "
		"should take it, its identifiers and its board.");
	MetricFamily works(
		"tvdetect_card_works",
		"1 when the TV card works end to end, 0 when a link of "
		"its chain is broken.");
	MetricFamily broken(
		"tvdetect_card_broken_link",
		"1 for the first broken link of the card's chain, 0 for "
		"the others.");
	MetricFamily link_state(
		"tvdetect_card_link_state",
		"1 for the state each link of the card's chain is "
		"in, 0 for the others.");

	for (const CardStatus &c : s.cards) {
		const PciFunction &f = c.fn;
		// The value is a constant 1 and the facts are in the labels; the other series carry only
		// the card's address, by which a query can join them to this one.
		info.add({ { "card", c.address },
			   { "family", std::to_string(c.family) },
			   { "driver", tv_families[c.family].driver },
			   { "ids", ids_text(f.vendor, f.device, f.subvendor,
					     f.subdevice) },
			   { "board", board_of(c) } },
			 1);
		works.add({ { "card", c.address } }, c.broken < 0);
		for (size_t i = 0; i < chain.size(); i++) {
			// With no broken link c.broken is negative and equals no index, so every link of the
			// card gets 0.
			broken.add({ { "card", c.address },
				     { "link", chain[i]->key } },
				   c.broken == (int)i);
			for (LinkState st : states)
				link_state.add(
					{ { "card", c.address },
					  { "link", chain[i]->key },
					  { "state", link_state_name(st) } },
					c.links[i].state == st);
		}
	}
	return info.text() + works.text() + broken.text() + link_state.text();
}

// Without systemd, the init script's own mark.
std::string init_text(const StatusFiles &f)
{
	MetricFamily detected(
		"tvdetect_init_detection_timestamp_seconds",
		"When the init script's detection last succeeded since "
		"the boot (systems without systemd; no series when it "
		"has not).");

	detected.add_time({}, f.detected);
	return detected.text();
}

std::string files_text(const Status &s, const StatusFiles &f)
{
	MetricFamily hwconf("tvdetect_hwconf_written_timestamp_seconds",
			    "When the hardware list " HWCONF_FILE
			    " was written.");
	MetricFamily tables("tvdetect_table_written_timestamp_seconds",
			    "When each family's card table was written.");
	MetricFamily current(
		"tvdetect_table_up_to_date",
		"1 when the card table is the one tvcards update would "
		"make now, from the installed kernels, pci.ids and the "
		"local listings.");
	MetricFamily script("tvdetect_start_script_written_timestamp_seconds",
			    "When the start script " START_SCRIPT
			    " was written.");
	MetricFamily aliases(
		"tvdetect_kernel_aliases_written_timestamp_seconds",
		"When the running kernel's modules.alias was written.");

	hwconf.add_time({}, f.hwconf);
	for (int i = 0; i < INFILE_NUM; i++)
		tables.add_time({ { "family", std::to_string(i) },
				  { "table", tv_families[i].name } },
				f.tables[i]);
	// Where the tables could not be checked there is no sample at all, since a 0 would claim that
	// they are out of date.
	for (int i = 0; i < INFILE_NUM && f.tables_checked; i++)
		current.add({ { "family", std::to_string(i) },
			      { "table", tv_families[i].name } },
			    f.up_to_date[i]);
	script.add_time({}, f.script);
	aliases.add_time({ { "kernel", s.kernel } }, f.kernel_aliases);
	return hwconf.text() + tables.text() + current.text() + script.text() +
	       aliases.text();
}

} // namespace

std::string label_value(const std::string &value)
{
	std::string out;

	// Goes by whole sequences, so that a valid multibyte character is copied unsplit. The line
	// feed has to be tested before the control bytes, or it would turn into '?'.
	for (size_t i = 0; i < value.size();) {
		const unsigned char c = (unsigned char)value[i];
		const size_t n = utf8_length(value, i);
		if (c == '\\' || c == '"')
			out += std::string("\\") + (char)c;
		else if (c == '\n')
			out += "\\n";
		else if (n == 0 || c < 0x20 || c == 0x7f)
			out += '?';
		else
			out += value.substr(i, n);
		// A byte that starts no valid sequence is passed over alone, and decoding resumes at the
		// next one: the bytes 61 ff 62 become a?b.
		i += n ? n : 1;
	}
	return out;
}

StatusFiles read_status_files(const Status &s, const std::string &pci_ids,
			      bool ask_systemd)
{
	// The paths appended start with a slash of their own, so the root "/" has to become empty.
	const std::string prefix = s.root == "/" ? "" : s.root;
	StatusFiles f;
	UpdatePlan plan;

	f.hwconf = file_time(prefix + HWCONF_FILE);
	f.script = file_time(prefix + START_SCRIPT);
	f.detected = file_time(prefix + TVDETECT_DETECTED);
	for (int i = 0; i < INFILE_NUM; i++)
		f.tables[i] = file_time(prefix + tv_families[i].table);
	// Without a release the path would lack a directory and name some other file.
	if (!s.kernel.empty())
		f.kernel_aliases = file_time(prefix + "/lib/modules/" +
					     s.kernel + "/modules.alias");
	// A plan that fails leaves tables_checked false and up_to_date all false, so the latter means
	// something only after a look at the former.
	f.tables_checked = !plan_update({ prefix, pci_ids, {} }, false, plan);
	for (int i = 0; i < INFILE_NUM && f.tables_checked; i++)
		f.up_to_date[i] = plan.tables[i].fate == TableFate::same;
	f.jobs =
		s.cards.empty() ? read_boot_jobs(ask_systemd) : s.cards[0].jobs;
	return f;
}

// Where the status is not told, the card count and the card series are left out, so that an unread
// bus does not pass for a machine with 0 cards. The links' own metrics, the init mark and the file
// times are given in either case.
std::string status_prometheus(const Status &s, const StatusFiles &f)
{
	const bool known = told(s);
	MetricFamily status(
		"tvdetect_status_known",
		"1 when tvcards status could tell how the TV cards are, "
		"0 when it could not.");
	MetricFamily cards("tvdetect_cards", "The TV cards on the PCI bus.");

	status.add({}, known);
	if (known)
		cards.add({}, (long long)s.cards.size());
	std::string links;

	for (const LinkType *l : status_chain())
		if (l->metrics != nullptr)
			links += l->metrics(s, f);
	return status.text() + cards.text() + (known ? cards_text(s) : "") +
	       links + init_text(f) + files_text(s, f);
}

} // namespace tvcards
