// tvcards: builds, shows, checks and explains the card tables that tvdetect
// reads.
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>
#include <vector>

#include "check.h"
#include "explain.h"
#include "hwconf.h"
#include "import.h"
#include "listing.h"
#include "pciids.h"
#include "pcinames.h"
#include "table.h"

#ifndef TVCARDS_VERSION
// Used only when the build does not define the version itself, so that --version has something to
// print.
#define TVCARDS_VERSION "unknown"
#endif

namespace
{

// These numbers are an interface: the help texts below state them and callers may test for them,
// so a change here needs one there too. They are also all zero or more, which leaves -1 free for
// options() to mean "go on".
const int exit_ok = 0;
const int exit_problem = 1;
const int exit_usage = 2;
// hwconf -o: the file belongs to another probe and was left as it is.
const int exit_kept = 3;
// Goes straight after the file name in a message, hence the leading colon.
const char kept_text[] =
	": not written by tvcards hwconf, left as it is (--force replaces it)";

// The command list here is kept by hand beside the table in main(); a command added to one does
// not show up in the other.
const char usage_text[] =
	"Usage: tvcards COMMAND [OPTION]... [ARG]...\n"
	"Build, show, check and explain the card tables of tvdetect.\n"
	"\n"
	"Commands:\n"
	"  build LISTING -o TABLE  write a card table from a card listing\n"
	"  dump TABLE              print a card table as a listing\n"
	"  check TABLE...          report what tvdetect would meet in tables\n"
	"  explain [--root DIR]    show what tvdetect would do and why\n"
	"  hwconf [-o FILE]        write the hardware list from the PCI bus\n"
	"  import -o DIR           write the three tables from the kernel's\n"
	"                          alias list and pci.ids\n"
	"\n"
	"Options:\n"
	"  -h, --help     show this help, or a command's with COMMAND --help\n"
	"  -V, --version  show the version\n"
	"\n"
	"Exit status: 0 on success, 1 on a problem found, 2 on bad usage.\n";

// The backslashes are doubled for C++, so \\xHH here reaches the user as \xHH. Undoubled, the
// compiler would take it for an escape of its own.
const char build_help[] =
	"Usage: tvcards build LISTING -o TABLE\n"
	"Write the card table TABLE from the card listing LISTING (- for\n"
	"standard input). One card per line:\n"
	"\n"
	"  VENDOR:DEVICE [SUBVENDOR:SUBDEVICE | *] NAME [FIELD=VALUE]...\n"
	"\n"
	"  109e:036e 0070:13eb \"Hauppauge WinTV\" drivername=bttv\n"
	"  109e:0350 *         \"Bt848 generic\"\n"
	"\n"
	"Identifiers are hexadecimal as lspci -n shows them; * stands for a\n"
	"sub-identifier that is not given. Fields: drivername, tvstandard,\n"
	"desc, serial (text), sign, detached, pcitype (numbers). Text in\n"
	"double quotes may use \\\" \\\\ \\n \\t \\r \\0 and \\xHH. Lines\n"
	"starting with # are comments; @count, @info and @trailing lines set\n"
	"the header's count, its info text and bytes after the records.\n"
	"Nothing is written when the listing has an error.\n"
	"\n"
	"  -o, --output TABLE  the table to write (required; - for standard\n"
	"                      output)\n"
	"  -h, --help          show this help\n";

const char dump_help[] =
	"Usage: tvcards dump TABLE\n"
	"Print the card table TABLE as a listing that tvcards build turns\n"
	"back into the same bytes.\n"
	"\n"
	"  -h, --help  show this help\n";

const char check_help[] =
	"Usage: tvcards check TABLE...\n"
	"Report what tvdetect would meet in each card table: a header count\n"
	"that differs from the records held, trailing bytes, records that can\n"
	"never match (vendor or device 0) and duplicate records. Exit status\n"
	"1 when anything is found.\n"
	"\n"
	"  -h, --help  show this help\n";

const char explain_help[] =
	"Usage: tvcards explain [--root DIR] [--json] [-n]\n"
	"Run tvdetect's detection on the files under DIR without writing\n"
	"anything, and show the hardware entries read, the groups dropped,\n"
	"for every family its table and which records match which entries,\n"
	"the family picked and the start script it would write.\n"
	"Exit status 0 when a family would be picked, 1 when none would.\n"
	"\n"
	"  -r, --root DIR  look under DIR instead of / (DIR/etc/...)\n"
	"  -j, --json      print JSON\n"
	"  -n, --numeric   show numbers only, no PCI names\n"
	"  -h, --help      show this help\n";

// The one help text that names status 3, which cmd_hwconf returns as exit_kept; for the other
// commands 0, 1 and 2 are the whole range.
const char hwconf_help[] =
	"Usage: tvcards hwconf [--sysfs DIR] [-o FILE] [--force] [-n]\n"
	"Write the hardware list that tvdetect reads, one block per PCI\n"
	"function in bus order, read from the PCI bus through libpci. Its\n"
	"first line is \"# written by tvcards hwconf\".\n"
	"\n"
	"  -s, --sysfs DIR    read DIR/bus/pci instead of /sys/bus/pci\n"
	"  -o, --output FILE  write FILE (by temporary file and rename)\n"
	"                     instead of standard output; an existing FILE\n"
	"                     is replaced only when its first line is that\n"
	"                     mark\n"
	"  -f, --force        replace FILE whatever its first line\n"
	"  -n, --numeric      numbers only in desc, no PCI names\n"
	"  -h, --help         show this help\n"
	"\n"
	"Exit status: 0 written; 1 nothing written, FILE left as it was;\n"
	"2 bad usage; 3 FILE kept, it is another probe's list.\n";

// The defaults named here are only text. The values used come from default_modules_alias() and
// default_pci_ids in cmd_import, so both places have to change together.
const char import_help[] =
	"Usage: tvcards import [--modules-alias FILE] [--pci-ids FILE] -o DIR\n"
	"       tvcards import [--modules-alias FILE] [--pci-ids FILE] "
	"--listing\n"
	"Write DIR/bttdata, DIR/cx88data and DIR/saa7134data from the PCI\n"
	"aliases of bttv, cx8800 and saa7134 in a modules.alias list and the\n"
	"boards that pci.ids lists under the chips they bind. Nothing is\n"
	"written unless both files read without error.\n"
	"\n"
	"  -m, --modules-alias FILE  the alias list (default\n"
	"                            /lib/modules/$(uname -r)/modules.alias)\n"
	"  -p, --pci-ids FILE        the PCI ID database (default\n"
	"                            /usr/share/misc/pci.ids)\n"
	"  -o, --output DIR          the directory to write the tables to\n"
	"  -l, --listing             print the three listings instead\n"
	"  -h, --help                show this help\n";

// Messages go to standard error, so that a listing, table or JSON on standard output can be piped
// without them mixed in.
void say(const std::string &msg)
{
	fprintf(stderr, "tvcards: %s\n", msg.c_str());
}

// Returns the exit status so that a caller can report and leave in one statement. COMMAND picks
// whose help is suggested: "build" gives 'tvcards build --help', null gives 'tvcards --help'.
int bad_usage(const std::string &msg, const char *command)
{
	say(msg);
	// The temporary string lives until the end of the whole fprintf statement, so its c_str() is
	// still valid while it is printed.
	fprintf(stderr, "Try 'tvcards %s--help'.\n",
		command ? (std::string(command) + " ").c_str() : "");
	return exit_usage;
}

// Parses a command's options; returns -1 to go on, else an exit status.
int options(int argc, char **argv, const char *shortopts,
	    const struct option *longopts, const char *help,
	    int (*take)(int opt, const char *arg, void *ctx), void *ctx)
{
	// The leading colon makes getopt_long return ':' for a missing value instead of '?', which is
	// how the two messages below are told apart.
	std::string optstring = std::string(":") + shortopts;
	std::string which;
	int opt;

	// Zero, not 1, makes glibc start afresh, ordering rules included.
	optind = 0;
	// Silences getopt's own messages; the tool words them itself.
	opterr = 0;
	// Without a leading "+", glibc by default moves operands behind the options, so "build LISTING
	// -o TABLE" works. When the loop ends, optind is the index of the first operand, and the
	// commands count theirs as argc - optind.
	while ((opt = getopt_long(argc, argv, optstring.c_str(), longopts,
				  nullptr)) != -1) {
		// Handled here for every command, before TAKE is asked, so a TAKE function never sees 'h'.
		// Help wins as soon as it is reached, even if a later option is wrong.
		if (opt == 'h') {
			fputs(help, stdout);
			return exit_ok;
		}
		// An unknown long option leaves optopt 0; one without its value
		// is the last argument, and is named as it was given.
		which = argv[optind - 1];
		// In a cluster such as -xn, optind has not yet moved past the argument when x is refused,
		// so argv[optind - 1] would name the argument before it; optopt has the letter itself. A
		// long option lacking its value keeps its full spelling: "--output", not "-o".
		if (optopt && (opt != ':' || which.compare(0, 2, "--") != 0))
			which = std::string("-") + (char)optopt;
		if (opt == ':')
			return bad_usage(which + " needs a value", argv[0]);
		// A nonzero return from TAKE counts as an unknown option too, so an option added to a
		// command's tables but not to its TAKE function is refused rather than ignored.
		if (opt == '?' || take == nullptr ||
		    take(opt, optarg, ctx) != 0)
			return bad_usage("unknown option '" + which + "'",
					 argv[0]);
	}
	// Reached only when all options were taken; optind is then ready for the caller.
	return -1;
}

// For commands with no options but help; they pass a null TAKE with it.
const struct option help_only[] = { { "help", no_argument, nullptr, 'h' },
				    { nullptr, 0, nullptr, 0 } };

// CTX must be the std::string that receives the file name. Given twice, -o keeps the last value.
int take_output(int opt, const char *arg, void *ctx)
{
	if (opt != 'o')
		return 1;
	*static_cast<std::string *>(ctx) = arg;
	return 0;
}

// The listing is read and parsed in full before the output is touched, so an error in it leaves an
// existing TABLE as it was.
int cmd_build(int argc, char **argv)
{
	static const struct option longopts[] = {
		{ "output", required_argument, nullptr, 'o' },
		{ "help", no_argument, nullptr, 'h' },
		{ nullptr, 0, nullptr, 0 }
	};
	std::string output, text, err;
	ListingError lerr;
	CardTable table;
	int st;

	// Zero or more is a final exit status (help shown, or bad usage); only -1 lets the command go
	// on.
	st = options(argc, argv, "o:h", longopts, build_help, take_output,
		     &output);
	if (st >= 0)
		return st;
	if (argc - optind != 1)
		return bad_usage("build takes one LISTING", "build");
	// An empty name after -o is refused the same way as no -o at all.
	if (output.empty())
		return bad_usage("build needs -o TABLE", "build");
	const std::string listing = argv[optind];
	// Only for messages: read_whole_file still gets the "-", which it takes as standard input.
	const std::string name = listing == "-" ? "(stdin)" : listing;

	if (!read_whole_file(listing, text, err)) {
		say(name + ": " + err);
		return exit_problem;
	}
	if (!parse_listing(text, table, lerr)) {
		say(name + ":" + std::to_string(lerr.line) + ": " +
		    lerr.message);
		return exit_problem;
	}
	const std::string bytes = join_table(table);
	if (output == "-") {
		// A short write also sets the stream's error flag, so main() prints the message for this
		// case.
		if (fwrite(bytes.data(), 1, bytes.size(), stdout) !=
		    bytes.size())
			return exit_problem;
		return exit_ok;
	}
	// Goes through a temporary file that is then put in place, so a failed write does not leave
	// half a table under the real name.
	if (!replace_file(output, bytes, err)) {
		say(output + ": cannot write: " + err);
		return exit_problem;
	}
	return exit_ok;
}

// Reports its own failures, each with the path in front, so that callers only have to choose
// between giving up and going on. Since read_whole_file takes "-" as standard input, dump and
// check accept it as well.
bool load_table(const std::string &path, CardTable &table)
{
	std::string bytes, err;

	if (!read_whole_file(path, bytes, err)) {
		say(path + ": " + err);
		return false;
	}
	// A file of the right kind but too short for the header ends here; its size is given to show
	// how far off it is.
	if (!split_table(bytes, table)) {
		say(path + ": " + std::to_string(bytes.size()) +
		    " bytes, shorter than the 68-byte header");
		return false;
	}
	return true;
}

int cmd_dump(int argc, char **argv)
{
	CardTable table;
	int st;

	st = options(argc, argv, "h", help_only, dump_help, nullptr, nullptr);
	if (st >= 0)
		return st;
	if (argc - optind != 1)
		return bad_usage("dump takes one TABLE", "dump");
	if (!load_table(argv[optind], table))
		return exit_problem;
	// The path is passed along with the table because format_listing takes a name to go with it;
	// cmd_import passes the family's table name instead.
	fputs(format_listing(table, argv[optind]).c_str(), stdout);
	return exit_ok;
}

// Goes through all tables whatever is found, and the status sums them up: one that is unreadable
// or has findings makes it 1, and a good one after it does not set it back to 0.
int cmd_check(int argc, char **argv)
{
	int st, ret = exit_ok;

	st = options(argc, argv, "h", help_only, check_help, nullptr, nullptr);
	if (st >= 0)
		return st;
	if (argc - optind < 1)
		return bad_usage("check needs at least one TABLE", "check");
	for (int i = optind; i < argc; i++) {
		// Declared inside the loop so that each file starts with an empty table and nothing
		// carries over from the one before.
		CardTable table;
		if (!load_table(argv[i], table)) {
			ret = exit_problem;
			continue;
		}
		std::vector<std::string> found = check_table(table);
		// Findings are the command's result and go to standard output, unlike a load failure,
		// which load_table says on standard error.
		for (const std::string &f : found)
			printf("%s: %s\n", argv[i], f.c_str());
		if (found.empty())
			printf("%s: ok, %zu record%s\n", argv[i],
			       table.records.size(),
			       table.records.size() == 1 ? "" : "s");
		else
			ret = exit_problem;
	}
	return ret;
}

struct ExplainOptions {
	std::string root = "/";
	bool json = false;
};

// -n has no field in ExplainOptions: it switches names off for the whole process. Its place among
// the options does not matter, as the output is made after all of them are parsed.
int take_explain(int opt, const char *arg, void *ctx)
{
	ExplainOptions *o = static_cast<ExplainOptions *>(ctx);

	if (opt == 'r')
		o->root = arg;
	else if (opt == 'j')
		o->json = true;
	else if (opt == 'n')
		pci_names_off();
	else
		return 1;
	return 0;
}

int cmd_explain(int argc, char **argv)
{
	static const struct option longopts[] = {
		{ "root", required_argument, nullptr, 'r' },
		{ "json", no_argument, nullptr, 'j' },
		{ "numeric", no_argument, nullptr, 'n' },
		{ "help", no_argument, nullptr, 'h' },
		{ nullptr, 0, nullptr, 0 }
	};
	ExplainOptions o;
	int st;

	st = options(argc, argv, "r:jnh", longopts, explain_help, take_explain,
		     &o);
	if (st >= 0)
		return st;
	if (argc != optind)
		return bad_usage("explain takes no arguments", "explain");
	// The default is "/", so an empty root can only come from an explicit empty value, such as an
	// unset shell variable in --root "$DIR".
	if (o.root.empty())
		return bad_usage("--root needs a directory", "explain");

	Explanation e = explain(o.root);
	std::string out = o.json ? explain_json(e) : explain_text(e);
	fputs(out.c_str(), stdout);
	// PICKED is negative when no family would be picked, so a script can test the outcome by
	// status without reading the text or JSON, which is printed either way.
	return e.picked >= 0 ? exit_ok : exit_problem;
}

struct HwconfOptions {
	std::string sysfs = "/sys";
	// A pointer rather than a string, so that no -o (null) differs from an empty name, which is
	// refused. It points into argv and needs no freeing.
	const char *output = nullptr; // standard output
	bool force = false;
};

int take_hwconf(int opt, const char *arg, void *ctx)
{
	HwconfOptions *o = static_cast<HwconfOptions *>(ctx);

	if (opt == 's')
		o->sysfs = arg;
	else if (opt == 'o')
		o->output = arg;
	else if (opt == 'f')
		o->force = true;
	else if (opt == 'n')
		pci_names_off();
	else
		return 1;
	return 0;
}

int cmd_hwconf(int argc, char **argv)
{
	static const struct option longopts[] = {
		{ "sysfs", required_argument, nullptr, 's' },
		{ "output", required_argument, nullptr, 'o' },
		{ "force", no_argument, nullptr, 'f' },
		{ "numeric", no_argument, nullptr, 'n' },
		{ "help", no_argument, nullptr, 'h' },
		{ nullptr, 0, nullptr, 0 }
	};
	std::vector<PciFunction> fns;
	HwconfOptions o;
	std::string err;
	int st;

	st = options(argc, argv, "s:o:fnh", longopts, hwconf_help, take_hwconf,
		     &o);
	if (st >= 0)
		return st;
	if (argc != optind)
		return bad_usage("hwconf takes no arguments", "hwconf");
	if (o.sysfs.empty())
		return bad_usage("--sysfs needs a directory", "hwconf");
	if (o.output && *o.output == '\0')
		return bad_usage("-o needs a file", "hwconf");
	// The bus is read before FILE is looked at, so a failure here leaves it untouched.
	if (!read_pci_bus(o.sysfs, fns, err)) {
		say(err);
		return exit_problem;
	}
	const std::string text = hwconf_text(fns);
	if (o.output == nullptr) {
		fputs(text.c_str(), stdout);
		return exit_ok;
	}
	const std::string output = o.output;
	switch (write_hwconf(output, text, o.force, err)) {
	case HwconfWrite::written:
		return exit_ok;
	// Not a failure to write, hence a status of its own: a script can tell another probe's list
	// from an error.
	case HwconfWrite::kept:
		say(output + kept_text);
		return exit_kept;
	case HwconfWrite::failed:
		// Leaves the switch for the message below, the only outcome that uses ERR.
		break;
	}
	say(output + ": cannot write: " + err);
	return exit_problem;
}

// SRC is filled with the default paths before parsing; OUTPUT and LISTING are two exclusive ways
// to deliver the result.
struct ImportOptions {
	ImportSources src;
	std::string output;
	bool listing = false;
};

int take_import(int opt, const char *arg, void *ctx)
{
	ImportOptions *o = static_cast<ImportOptions *>(ctx);

	if (opt == 'm')
		o->src.modules_alias = arg;
	else if (opt == 'p')
		o->src.pci_ids = arg;
	else if (opt == 'o')
		o->output = arg;
	else if (opt == 'l')
		o->listing = true;
	else
		return 1;
	return 0;
}

// The three tables go to temporary files first and are renamed only when
// all are written, so that a failure leaves the old set whole.
int write_tables(const std::string &dir, const CardTable (&tables)[INFILE_NUM])
{
	// The three arrays run in step with TABLES: index f is the same family in each, and in
	// family_tables.
	std::string temps[INFILE_NUM], paths[INFILE_NUM], err;
	int f, ret = exit_ok;

	for (f = 0; f < INFILE_NUM; f++) {
		paths[f] = dir + "/" + family_tables[f];
		if (!write_temp_file(paths[f], join_table(tables[f]), temps[f],
				     err)) {
			say(paths[f] + ": cannot write: " + err);
			ret = exit_problem;
			// Stops at the first failure. As RET is no longer exit_ok, the rename loop does not
			// run at all, and control goes on to the clean-up.
			break;
		}
	}
	for (f = 0; f < INFILE_NUM && ret == exit_ok; f++)
		if (!rename_temp_file(temps[f], paths[f], err)) {
			say(paths[f] + ": cannot write: " + err);
			ret = exit_problem;
		}
	// Runs on success and failure alike and covers all slots, so remove_temp_file also gets names
	// already renamed and slots the first loop never reached.
	for (f = 0; f < INFILE_NUM; f++)
		remove_temp_file(temps[f]);
	return ret;
}

int cmd_import(int argc, char **argv)
{
	static const struct option longopts[] = {
		{ "modules-alias", required_argument, nullptr, 'm' },
		{ "pci-ids", required_argument, nullptr, 'p' },
		{ "output", required_argument, nullptr, 'o' },
		{ "listing", no_argument, nullptr, 'l' },
		{ "help", no_argument, nullptr, 'h' },
		{ nullptr, 0, nullptr, 0 }
	};
	CardTable tables[INFILE_NUM];
	ImportOptions o;
	ImportError err;
	int st;

	// Set before options() runs, so that -m and -p simply overwrite them.
	o.src.modules_alias = default_modules_alias();
	o.src.pci_ids = default_pci_ids;
	st = options(argc, argv, "m:p:o:lh", longopts, import_help, take_import,
		     &o);
	if (st >= 0)
		return st;
	if (argc != optind)
		return bad_usage("import takes no arguments", "import");
	// True when both or neither are given. With --listing alone it compares true with false and
	// passes; with --listing and -o DIR it compares true with true and is refused.
	if (o.listing == !o.output.empty())
		return bad_usage("import needs either -o DIR or --listing",
				 "import");
	// All three tables are built before any output, so an error in either source file means
	// nothing is written or printed.
	if (!import_tables(o.src, tables, err)) {
		say(import_error_text(err));
		return exit_problem;
	}
	if (!o.listing)
		return write_tables(o.output, tables);
	for (int f = 0; f < INFILE_NUM; f++)
		fputs(format_listing(tables[f], family_tables[f]).c_str(),
		      stdout);
	return exit_ok;
}

} // namespace

int main(int argc, char **argv)
{
	static const struct option longopts[] = {
		{ "help", no_argument, nullptr, 'h' },
		{ "version", no_argument, nullptr, 'V' },
		{ nullptr, 0, nullptr, 0 }
	};
	// Each command has the same signature as main(), with its own name as argv[0]; options()
	// relies on that for its "Try" line.
	static const struct {
		const char *name;
		int (*run)(int, char **);
	} commands[] = {
		{ "build", cmd_build },	  { "dump", cmd_dump },
		{ "check", cmd_check },	  { "explain", cmd_explain },
		{ "hwconf", cmd_hwconf }, { "import", cmd_import },
	};
	int opt;

	opterr = 0;
	// Options before the command are the tool's own; the rest belong to
	// the command.
	while ((opt = getopt_long(argc, argv, "+hV", longopts, nullptr)) !=
	       -1) {
		if (opt == 'h') {
			fputs(usage_text, stdout);
			return exit_ok;
		}
		if (opt == 'V') {
			printf("tvcards %s%s\n", TVCARDS_VERSION,
			       pci_names_built_in() ? "" : " (no PCI names)");
			// Returns at once, so a command after --version is neither run nor checked.
			return exit_ok;
		}
		return bad_usage(std::string("unknown option '") +
					 argv[optind - 1] + "'",
				 nullptr);
	}
	if (optind >= argc)
		return bad_usage("missing command", nullptr);
	for (const auto &c : commands)
		if (strcmp(argv[optind], c.name) == 0) {
			if (fflush(stdout) != 0)
				return exit_problem;
			// Shifts the arguments so that the command's name comes first: "tvcards dump t" has
			// argc 3 and optind 1, and cmd_dump gets argc 2 with "dump" and "t". getopt skips that
			// first entry as it would a program name.
			int st = c.run(argc - optind, argv + optind);
			// The commands mostly ignore what fputs and printf return, so lost output is caught
			// here. fflush finds an error in what is still buffered, ferror one from an earlier
			// write. Either replaces the command's own status, so a full disk never ends in 0.
			if (fflush(stdout) != 0 || ferror(stdout)) {
				say("write error on standard output");
				return exit_problem;
			}
			return st;
		}
	return bad_usage(std::string("unknown command '") + argv[optind] + "'",
			 nullptr);
}
