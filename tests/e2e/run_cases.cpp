// SPDX-License-Identifier: GPL-2.0-or-later
#include "run_cases.h"

#include "fixture.h"

namespace
{

const char hwconf[] = "sysconfig/hwconf";
const char *const tables[3] = { "recovery/bttdata", "recovery/cx88data",
				"recovery/saa7134data" };
const char *const scripts[3] = { "\nmodprobe bttv\n", "\nmodprobe cx8800\n",
				 "\nmodprobe saa7134\n" };
const char old_script[] = "#!/bin/sh\n# written by an earlier run\n"
			  "modprobe saa7134\n";

// What the reader prints for a file of SIZE bytes with ENTRIES devices.
std::string reader_lines(size_t size, int entries)
{
	std::string s = "filesize num= " + std::to_string(size) + "\n";
	for (int i = 1; i <= entries; i++)
		s += "g_hw_info_num=" + std::to_string(i) + "\n";
	return s;
}

std::string table_lines(int rev)
{
	return "all ok\nrev=" + std::to_string(rev) + "\n";
}

std::string success_lines(int i)
{
	return "success i=" + std::to_string(i) + "\nbuf=" + scripts[i] + "\n";
}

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
	c.etc.push_back({ "rc.d", "", EtcEntry::DIR });
	c.status = 1;
	c.script_exists = false;
	return c;
}

void set_old_script(RunCase &c)
{
	c.etc.push_back({ "rc.d/tv.sh", old_script });
}

// Lines of a run that got past the hwconf: the reader's on standard error
// for ENTRIES devices, and on standard output the table lines TABLES_READ
// followed by RESULT.
void expect_run(RunCase &c, int entries, const std::string &tables_read,
		const std::string &result = "")
{
	for (const EtcEntry &e : c.etc)
		if (e.path == hwconf)
			c.err = reader_lines(e.content.size(), entries);
	c.out = "INFILE_NUM=3\n" + tables_read + result;
}

// A run in which FAMILY matches and its script is written.
void expect_family(RunCase &c, int entries, const std::string &tables_read,
		   int family)
{
	expect_run(c, entries, tables_read, success_lines(family));
	c.script_exists = true;
	c.script = scripts[family];
}

std::vector<RunCase> build_cases()
{
	std::vector<RunCase> cases;
	const std::string desk = desktop_hwconf();
	const int desk_n = 5;
	const std::string all_tables =
		table_lines(2) + table_lines(1) + table_lines(3);
	const std::string unreadable =
		"can't parse hw_conf_file ,please check!";

	for (bool missing : { true, false }) {
		RunCase c = system_with(
			missing ? "hwconf_missing" : "hwconf_empty", "");
		if (missing)
			c.etc.erase(c.etc.end() - 2); // drop the hwconf
		set_old_script(c);
		c.out = unreadable;
		c.status = 0;
		c.script_exists = true;
		c.script = old_script;
		cases.push_back(c);
	}
	{
		RunCase c = system_with("no_device_entries",
					"# no PCI devices\n-\nclass: OTHER\n"
					"bus: ISA\n");
		expect_run(c, 0, all_tables);
		cases.push_back(c);
	}
	{
		RunCase c = system_with("no_family_matches", desk);
		expect_run(c, desk_n, all_tables);
		cases.push_back(c);
	}
	{
		RunCase c = system_with("no_match_keeps_earlier_script", desk);
		set_old_script(c);
		expect_run(c, desk_n, all_tables);
		c.script_exists = true;
		c.script = old_script;
		cases.push_back(c);
	}
	const Card family_card[3] = { dev::bt878_wintv, dev::cx23880_wintv,
				      dev::saa7133_asus };
	const int revs[3] = { 2, 1, 3 };
	for (int i = 0; i < 3; i++) {
		RunCase c =
			system_with("family_" + std::to_string(i) + "_matches",
				    desktop_hwconf_with(family_card[i]));
		std::string tables_read;
		for (int j = 0; j <= i; j++)
			tables_read += table_lines(revs[j]);
		expect_family(c, desk_n + 1, tables_read, i);
		cases.push_back(c);
	}
	{
		// Cards of families 0 and 2: the first family wins and the
		// last table is never read.
		RunCase c = system_with(
			"two_families_first_wins",
			desktop_hwconf_with(dev::saa7134_generic) +
				hw_block("VIDEO", "bttv", "Bt878", "109e",
					 "036e", "0070", "13eb"));
		expect_family(c, desk_n + 2, table_lines(2), 0);
		cases.push_back(c);
	}
	{
		RunCase c =
			system_with("first_table_missing",
				    desktop_hwconf_with(dev::cx23880_wintv));
		c.etc.erase(c.etc.begin());
		expect_family(c, desk_n + 1, table_lines(1), 1);
		cases.push_back(c);
	}
	{
		RunCase c = system_with("script_dir_missing",
					desktop_hwconf_with(dev::bt878_wintv));
		c.etc.pop_back(); // no /etc/rc.d
		expect_run(c, desk_n + 1, table_lines(2),
			   "success i=0\ncann't create tv.sh file\n");
		cases.push_back(c);
	}
	{
		// A symbolic link at tv.sh is replaced by the script, never
		// written through (here into a full disk).
		RunCase c = system_with("script_link_replaced",
					desktop_hwconf_with(dev::saa7133_asus));
		c.etc.push_back(
			{ "rc.d/tv.sh", "/dev/full", EtcEntry::SYMLINK });
		expect_family(c, desk_n + 1, all_tables, 2);
		cases.push_back(c);
	}
	{
		// No file can be renamed over a directory.
		RunCase c = system_with("script_is_a_directory",
					desktop_hwconf_with(dev::saa7133_asus));
		c.etc.push_back({ "rc.d/tv.sh", "", EtcEntry::DIR });
		expect_run(c, desk_n + 1, all_tables,
			   "success i=2\ncann't create tv.sh file\n");
		c.script_exists = true;
		c.script = "(directory)";
		cases.push_back(c);
	}
	{
		RunCase c = system_with("longer_earlier_script_cut",
					desktop_hwconf_with(dev::bt878_wintv));
		set_old_script(c);
		expect_family(c, desk_n + 1, table_lines(2), 0);
		cases.push_back(c);
	}
	{
		RunCase c =
			system_with("arguments_ignored",
				    desktop_hwconf_with(dev::cx23880_wintv));
		c.args = { "--help", "-v", "/etc/sysconfig/hwconf", "" };
		expect_family(c, desk_n + 1, table_lines(2) + table_lines(1),
			      1);
		cases.push_back(c);
	}
	{
		// The last line has no line feed: its last digit still counts,
		// so the four-identifier comparison sees 13eb.
		std::string conf =
			desk + id_lines("109e", "036e", "0070", "13eb");
		conf.pop_back();
		RunCase c = system_with("last_line_without_line_feed", conf);
		expect_family(c, desk_n + 1, table_lines(2), 0);
		cases.push_back(c);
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
		expect_family(c, desk_n + 1, table_lines(2), 2);
		cases.push_back(c);
	}
	return cases;
}

} // namespace

const std::vector<RunCase> &run_cases()
{
	static const std::vector<RunCase> cases = build_cases();
	return cases;
}
