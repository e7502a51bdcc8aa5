// SPDX-License-Identifier: GPL-2.0-or-later
// Where import and update look for pci.ids unless told: libpci's own file
// first (it knows its distribution's place), then Debian's and then the
// RPM-based systems' place, the first of them that is there.
#include <gtest/gtest.h>

#include "fake_etc.h"
#include "model/pciids.h"
#include "model/pcinames.h"

// Each test file's names are its own, in the unity build too.
namespace pci_ids_default_test
{

using namespace tvcards;

namespace
{

TEST(PciIdsDefault, Places)
{
	const std::string misc = "/usr/share/misc/pci.ids";
	const std::string hwdata = "/usr/share/hwdata/pci.ids";
	const struct {
		std::string libpci;
		std::vector<std::string> places;
	} cases[] = {
		// Debian's libpci: it tries the .gz, then the plain file.
		{ "/usr/share/misc/pci.ids.gz", { misc, hwdata } },
		{ "/usr/share/hwdata/pci.ids", { hwdata, misc } },
		{ "/usr/share/hwdata/pci.ids.gz", { hwdata, misc } },
		{ "/opt/pciutils/share/pci.ids",
		  { "/opt/pciutils/share/pci.ids", misc, hwdata } },
		{ "/opt/ids.gz", { "/opt/ids", misc, hwdata } },
		// Built without libpci.
		{ "", { misc, hwdata } },
	};
	for (const auto &c : cases)
		EXPECT_EQ(pci_ids_places(c.libpci), c.places) << c.libpci;
}

TEST(PciIdsDefault, FirstPresent)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	const std::string a = dir + "/a/pci.ids", b = dir + "/b/pci.ids";
	const std::string c = dir + "/c/pci.ids", file = dir + "/file";
	write_file(b, "");
	write_file(c, "");
	write_file(file, "");
	const struct {
		std::vector<std::string> paths;
		std::string first;
	} cases[] = {
		{ { a, b, c }, b },
		{ { c, b }, c },
		{ { a, file + "/pci.ids", c }, c },
		// None there: the first is named when it cannot be read.
		{ { a, file + "/pci.ids" }, a },
		{ { dir + "/b" }, dir + "/b" },
		{ {}, "" },
	};
	for (const auto &k : cases)
		EXPECT_EQ(first_present(k.paths), k.first)
			<< testing::PrintToString(k.paths);
}

// libpci names its file; the build without it has none, and looks in the
// two places.
TEST(PciIdsDefault, LibpciFile)
{
	const std::string f = libpci_ids_file();
	if (!TVCARDS_TEST_LIBPCI) {
		EXPECT_EQ(f, "");
		return;
	}
	EXPECT_EQ(f.rfind('/', 0), 0u) << f;
	EXPECT_NE(f.find("pci.ids"), std::string::npos) << f;
}

} // namespace

} // namespace pci_ids_default_test
