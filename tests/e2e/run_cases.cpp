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

std::vector<RunCase> build_cases()
{
	std::vector<RunCase> cases;
	const std::string desk = desktop_hwconf();
	const int desk_n = 5;
	const std::string all_tables =
		table_lines(2) + table_lines(1) + table_lines(3);

	{
		RunCase c = system_with("hwconf_missing", "");
		c.etc.erase(c.etc.end() - 2); // drop the hwconf
		set_old_script(c);
		c.out = "can't parse hw_conf_file ,please check!";
		c.status = 0;
		c.script_exists = true;
		c.script = old_script;
		cases.push_back(c);
	}
	{
		RunCase c = system_with("hwconf_empty", "");
		set_old_script(c);
		c.out = "can't parse hw_conf_file ,please check!";
		c.status = 0;
		c.script_exists = true;
		c.script = old_script;
		cases.push_back(c);
	}
	{
		std::string conf = "# no PCI devices\n-\nclass: OTHER\n"
				   "bus: ISA\n";
		RunCase c = system_with("no_device_entries", conf);
		c.out = "INFILE_NUM=3\n" + all_tables;
		c.err = reader_lines(conf.size(), 0);
		cases.push_back(c);
	}
	{
		RunCase c = system_with("no_family_matches", desk);
		c.out = "INFILE_NUM=3\n" + all_tables;
		c.err = reader_lines(desk.size(), desk_n);
		cases.push_back(c);
	}
	{
		RunCase c = system_with("no_match_keeps_earlier_script", desk);
		set_old_script(c);
		c.out = "INFILE_NUM=3\n" + all_tables;
		c.err = reader_lines(desk.size(), desk_n);
		c.script_exists = true;
		c.script = old_script;
		cases.push_back(c);
	}
	const Card family_card[3] = { dev::bt878_wintv, dev::cx23880_wintv,
				      dev::saa7133_asus };
	const int revs[3] = { 2, 1, 3 };
	for (int i = 0; i < 3; i++) {
		std::string conf = desktop_hwconf_with(family_card[i]);
		RunCase c = system_with(
			"family_" + std::to_string(i) + "_matches", conf);
		c.out = "INFILE_NUM=3\n";
		for (int j = 0; j <= i; j++)
			c.out += table_lines(revs[j]);
		c.out += success_lines(i);
		c.err = reader_lines(conf.size(), desk_n + 1);
		c.script_exists = true;
		c.script = scripts[i];
		cases.push_back(c);
	}
	{
		// Cards of families 0 and 2: the first family wins and the
		// last table is never read.
		std::string conf = desktop_hwconf_with(dev::saa7134_generic) +
				   hw_block("VIDEO", "bttv", "Bt878", "109e",
					    "036e", "0070", "13eb");
		RunCase c = system_with("two_families_first_wins", conf);
		c.out = "INFILE_NUM=3\n" + table_lines(2) + success_lines(0);
		c.err = reader_lines(conf.size(), desk_n + 2);
		c.script_exists = true;
		c.script = scripts[0];
		cases.push_back(c);
	}
	{
		std::string conf = desktop_hwconf_with(dev::cx23880_wintv);
		RunCase c = system_with("first_table_missing", conf);
		c.etc.erase(c.etc.begin());
		c.out = "INFILE_NUM=3\n" + table_lines(1) + success_lines(1);
		c.err = reader_lines(conf.size(), desk_n + 1);
		c.script_exists = true;
		c.script = scripts[1];
		cases.push_back(c);
	}
	{
		std::string conf = desktop_hwconf_with(dev::bt878_wintv);
		RunCase c = system_with("script_dir_missing", conf);
		c.etc.pop_back(); // no /etc/rc.d
		c.out = "INFILE_NUM=3\n" + table_lines(2) +
			"success i=0\ncann't create tv.sh file\n";
		c.err = reader_lines(conf.size(), desk_n + 1);
		cases.push_back(c);
	}
	{
		// A full disk: the script opens but cannot be written.
		std::string conf = desktop_hwconf_with(dev::saa7133_asus);
		RunCase c = system_with("script_write_fails", conf);
		c.etc.push_back(
			{ "rc.d/tv.sh", "/dev/full", EtcEntry::SYMLINK });
		c.out = "INFILE_NUM=3\n" + all_tables +
			"success i=2\ncann't create tv.sh file\n";
		c.err = reader_lines(conf.size(), desk_n + 1);
		c.script_exists = true;
		c.script = "-> /dev/full";
		cases.push_back(c);
	}
	{
		std::string conf = desktop_hwconf_with(dev::bt878_wintv);
		RunCase c = system_with("longer_earlier_script_cut", conf);
		set_old_script(c);
		c.out = "INFILE_NUM=3\n" + table_lines(2) + success_lines(0);
		c.err = reader_lines(conf.size(), desk_n + 1);
		c.script_exists = true;
		c.script = scripts[0];
		cases.push_back(c);
	}
	{
		std::string conf = desktop_hwconf_with(dev::cx23880_wintv);
		RunCase c = system_with("arguments_ignored", conf);
		c.args = { "--help", "-v", "/etc/sysconfig/hwconf", "" };
		c.out = "INFILE_NUM=3\n" + table_lines(2) + table_lines(1) +
			success_lines(1);
		c.err = reader_lines(conf.size(), desk_n + 1);
		c.script_exists = true;
		c.script = scripts[1];
		cases.push_back(c);
	}
	{
		// The last line has no line feed: its last digit still counts,
		// so the four-identifier comparison sees 13eb.
		std::string conf =
			desk + id_lines("109e", "036e", "0070", "13eb");
		conf.pop_back();
		RunCase c = system_with("last_line_without_line_feed", conf);
		c.out = "INFILE_NUM=3\n" + table_lines(2) + success_lines(0);
		c.err = reader_lines(conf.size(), desk_n + 1);
		c.script_exists = true;
		c.script = scripts[0];
		cases.push_back(c);
	}
	{
		// Tables cut short: an empty one and a bare header are refused
		// silently; one announcing more records than it holds yields
		// only those it holds.
		std::string conf = desktop_hwconf_with(dev::saa7134_generic);
		RunCase c = system_with("tables_cut_short", conf);
		c.etc[0].content = "";
		c.etc[1].content = card_table({}, 3);
		c.etc[2].content = card_table(
			{ dev::saa7133_asus, dev::saa7134_generic }, 9);
		c.out = "INFILE_NUM=3\n" + table_lines(2) + success_lines(2);
		c.err = reader_lines(conf.size(), desk_n + 1);
		c.script_exists = true;
		c.script = scripts[2];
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
