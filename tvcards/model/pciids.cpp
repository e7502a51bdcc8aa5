// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/pciids.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "model/pcinames.h"
#include "shared/ids.h"
#include "shared/text.h"

namespace tvcards
{

// A LIBPCI_FILE of /usr/share/misc/pci.ids.gz loses its ending, equals the next place and is
// listed once, leaving two places. An empty one is skipped.
std::vector<std::string> pci_ids_places(const std::string &libpci_file)
{
	static const char gz[] = ".gz";
	const size_t gz_len = sizeof(gz) - 1;
	std::vector<std::string> places;
	std::string first = libpci_file;

	if (first.size() > gz_len &&
	    first.compare(first.size() - gz_len, gz_len, gz) == 0)
		first.erase(first.size() - gz_len);
	for (const std::string &p :
	     { first, std::string("/usr/share/misc/pci.ids"),
	       std::string("/usr/share/hwdata/pci.ids") })
		if (!p.empty() &&
		    std::find(places.begin(), places.end(), p) == places.end())
			places.push_back(p);
	return places;
}

// Only ENOENT and ENOTDIR count as absent. Any other failure of stat, such as EACCES, returns that
// path, so that a later place does not silently stand in for it.
std::string first_present(const std::vector<std::string> &paths)
{
	struct stat st;

	for (const std::string &p : paths)
		if (stat(p.c_str(), &st) == 0 ||
		    (errno != ENOENT && errno != ENOTDIR))
			return p;
	return paths.empty() ? "" : paths.front();
}

std::string default_pci_ids()
{
	return first_present(pci_ids_places(libpci_ids_file()));
}

namespace
{

// Four hexadecimal digits and at least one blank; POS moves past them.
bool read_id(const std::string &s, size_t &pos, int32_t &id)
{
	int32_t v = 0;
	size_t i;

	for (i = 0; i < 4; i++) {
		if (pos + i >= s.size())
			return false;
		int d = xdigit_value(s[pos + i]);
		if (d < 0)
			return false;
		v = v * 16 + d;
	}
	pos += 4;
	if (pos >= s.size() || (s[pos] != ' ' && s[pos] != '\t'))
		return false;
	while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t'))
		pos++;
	id = v;
	return true;
}

// The text after "#\tVersion:", or nothing when S is another line.
std::string version_of(const std::string &s)
{
	static const char key[] = "Version:";
	size_t pos = s.find_first_not_of(" \t", 1);

	if (pos == std::string::npos ||
	    s.compare(pos, sizeof(key) - 1, key) != 0)
		return "";
	pos = s.find_first_not_of(" \t", pos + sizeof(key) - 1);
	if (pos == std::string::npos)
		return "";
	return s.substr(pos, s.find_last_not_of(" \t") + 1 - pos);
}

} // namespace

// A line's leading tabs give its level: none for a vendor, one for a device, two for a board.
// VENDOR and DEVICE remember the lines above it, with -1 for none, which read_id never yields. IDS
// is left partly filled on an error.
Error read_pci_ids(const std::string &text, PciIds &ids)
{
	const char *why;
	int line;
	int32_t vendor = -1, device = -1, sv, sd;
	LineSplitter lines(text);
	std::string s;
	size_t pos;
	bool vendors = false;

	ids = PciIds();
	while (lines.next(s)) {
		line = lines.number();
		if (!s.empty() && s.back() == '\r')
			s.pop_back();
		if (s.empty())
			continue;
		// Comments are tried until one gives a version; later ones cannot replace it.
		if (s[0] == '#' && ids.version.empty()) {
			ids.version = version_of(s);
			continue;
		}
		if (s[0] == '#' ||
		    s.find_first_not_of(" \t") == std::string::npos)
			continue;
		// The device classes follow the devices; no board is listed
		// there.
		if (s.compare(0, 2, "C ") == 0)
			break;
		pos = s.find_first_not_of('\t');
		if (pos == 0 && read_id(s, pos, vendor)) {
			// A new vendor ends the device before it, so a board line directly below is refused
			// instead of joining the old device.
			device = -1;
			vendors = true;
			continue;
		}
		if (pos == 1 && vendor >= 0 && read_id(s, pos, device)) {
			// emplace keeps the first line number when a device or board is repeated, while boards
			// lists each repetition.
			ids.device_lines.emplace(PciPair(vendor, device), line);
			continue;
		}
		// In a line of two tabs and "0070 13eb  Name", the first call stops at the second number,
		// which the next call reads.
		if (pos == 2 && device >= 0 && read_id(s, pos, sv) &&
		    read_id(s, pos, sd)) {
			ids.boards[{ vendor, device }].push_back({ sv, sd });
			ids.board_lines.emplace(
				std::make_pair(PciPair(vendor, device),
					       PciPair(sv, sd)),
				line);
			continue;
		}
		if (pos > 2)
			why = "too deeply indented";
		else if (pos == 2 && device < 0)
			why = "subsystem outside a device";
		else if (pos == 1 && vendor < 0)
			why = "device outside a vendor";
		else
			why = "malformed line";
		return Error("", line, why);
	}
	// An empty or cut file, or only its header: no vendor, no name, no
	// board, and not what any distribution ships.
	if (!vendors)
		return Error("", 0, "holds no vendor line");
	return Error();
}

} // namespace tvcards
