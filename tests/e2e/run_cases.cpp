// SPDX-License-Identifier: GPL-2.0-or-later
#include "run_cases.h"
#include "facts.h"

#include <cstdlib>
#include <stdexcept>

#include "fixture.h"

namespace
{

const char *const hwconf = in_etc(TVDETECT_HWCONF);
const char *const tables[3] = { in_etc(TVDETECT_FAMILY0_PATH),
				in_etc(TVDETECT_FAMILY1_PATH),
				in_etc(TVDETECT_FAMILY2_PATH) };
const char old_script[] =
	"#!/bin/sh\n# written by an earlier run\n" TVDETECT_FAMILY2_COMMAND
	"\n";

// The three families' tables, one card each besides a few others.
EtcTree standard_tables()
{
	return {
		{ tables[0], card_table({ { 0x109e, 0x0350, 0, 0, "Bt848" },
					  dev::bt878_wintv }) },
		{ tables[1], card_table({ dev::cx23880_wintv }) },
		{ tables[2],
		  card_table({ dev::saa7133_asus,
			       dev::saa7134_generic,
			       { 0x1131, 0x7130, 0, 0, "SAA7130" } }) },
	};
}

// The standard tables with the given hwconf and an /etc/rc.d directory.
RunCase system_with(const std::string &name, const std::string &conf)
{
	RunCase c;
	c.name = name;
	c.etc = standard_tables();
	c.etc.push_back({ hwconf, conf });
	c.etc.push_back(
		{ in_etc(TVDETECT_START_SCRIPT_DIR), "", EtcEntry::DIR });
	return c;
}

void set_old_script(RunCase &c)
{
	c.etc.push_back({ in_etc(TVDETECT_START_SCRIPT), old_script });
}

std::vector<RunCase> build_run_cases()
{
	std::vector<RunCase> cases;
	const std::string desk = desktop_hwconf();

	for (bool missing : { true, false }) {
		RunCase c = system_with(
			missing ? "hwconf_missing" : "hwconf_empty", "");
		if (missing)
			c.etc.erase(c.etc.end() - 2); // drop the hwconf
		set_old_script(c);
		cases.push_back(c);
	}
	cases.push_back(system_with("no_device_entries",
				    "# no PCI devices\n-\nclass: OTHER\n"
				    "bus: ISA\n"));
	cases.push_back(system_with("no_family_matches", desk));
	{
		RunCase c = system_with("no_match_keeps_earlier_script", desk);
		set_old_script(c);
		cases.push_back(c);
	}
	const Card family_card[3] = { dev::bt878_wintv, dev::cx23880_wintv,
				      dev::saa7133_asus };
	for (int i = 0; i < 3; i++)
		cases.push_back(
			system_with("family_" + std::to_string(i) + "_matches",
				    desktop_hwconf_with(family_card[i])));
	// Cards of families 0 and 2: the first family wins and the last table
	// is never read.
	cases.push_back(
		system_with("two_families_first_wins",
			    desktop_hwconf_with(dev::saa7134_generic) +
				    hw_block("VIDEO", "bttv", "Bt878", "109e",
					     "036e", "0070", "13eb")));
	{
		RunCase c =
			system_with("first_table_missing",
				    desktop_hwconf_with(dev::cx23880_wintv));
		c.etc.erase(c.etc.begin());
		cases.push_back(c);
	}
	{
		RunCase c = system_with("script_dir_missing",
					desktop_hwconf_with(dev::bt878_wintv));
		c.etc.pop_back(); // no /etc/rc.d
		cases.push_back(c);
	}
	{
		// A symbolic link at tv.sh is replaced by the script, never
		// written through (here into a full disk).
		RunCase c = system_with("script_link_replaced",
					desktop_hwconf_with(dev::saa7133_asus));
		c.etc.push_back({ in_etc(TVDETECT_START_SCRIPT), "/dev/full",
				  EtcEntry::SYMLINK });
		cases.push_back(c);
	}
	{
		// No file can be renamed over a directory.
		RunCase c = system_with("script_is_a_directory",
					desktop_hwconf_with(dev::saa7133_asus));
		c.etc.push_back(
			{ in_etc(TVDETECT_START_SCRIPT), "", EtcEntry::DIR });
		cases.push_back(c);
	}
	{
		RunCase c = system_with("longer_earlier_script_cut",
					desktop_hwconf_with(dev::bt878_wintv));
		set_old_script(c);
		cases.push_back(c);
	}
	{
		RunCase c =
			system_with("arguments_ignored",
				    desktop_hwconf_with(dev::cx23880_wintv));
		c.args = { "--help", "-v", TVDETECT_HWCONF, "" };
		cases.push_back(c);
	}
	{
		// The last line has no line feed: its last digit still counts,
		// so the four-identifier comparison sees 13eb.
		std::string conf =
			desk + id_lines("109e", "036e", "0070", "13eb");
		conf.pop_back();
		cases.push_back(
			system_with("last_line_without_line_feed", conf));
	}
	{
		// Tables cut short: an empty one and a bare header are refused
		// silently; one announcing more records than it holds yields
		// only those it holds.
		RunCase c =
			system_with("tables_cut_short",
				    desktop_hwconf_with(dev::saa7134_generic));
		c.etc[0].content = "";
		c.etc[1].content = card_table({}, 3);
		c.etc[2].content = card_table(
			{ dev::saa7133_asus, dev::saa7134_generic }, 9);
		cases.push_back(c);
	}
	return cases;
}

} // namespace

const std::vector<RunCase> &run_cases()
{
	static const std::vector<RunCase> cases = build_run_cases();
	return cases;
}

RunExpected expected_run(const std::string &name)
{
	const std::string dir = std::string(TVDETECT_RUN_EXPECTED) + "/" + name;
	RunExpected e;

	if (!file_exists(dir + "/status"))
		throw std::runtime_error("no expected files in " + dir);
	e.out = read_file(dir + "/stdout");
	e.err = read_file(dir + "/stderr");
	e.status = (int)strtol(read_file(dir + "/status").c_str(), nullptr, 10);
	e.script_exists = file_exists(dir + "/script");
	e.script = read_file(dir + "/script");
	return e;
}
