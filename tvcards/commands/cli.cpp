// SPDX-License-Identifier: GPL-2.0-or-later
#include "commands/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <vector>

#include "model/pcinames.h"
#include "shared/root_path.h"
#include "shared/text.h"

namespace tvcards
{

#ifndef TVCARDS_VERSION
#define TVCARDS_VERSION "unknown"
#endif

void say(const std::string &msg)
{
	// Messages carry names from files and the command line: text.
	fprintf(stderr, "tvcards: %s\n", printable(msg).c_str());
}

int fail(const Error &e)
{
	say(e.text());
	return e.status;
}

int bad_usage(const std::string &msg, const char *command)
{
	say(msg);
	fprintf(stderr, "Try 'tvcards %s--help'.\n",
		command ? (std::string(command) + " ").c_str() : "");
	return exit_usage;
}

int say_replacement(const Error &e, const Replacement &r)
{
	if (!e) {
		if (!r.unsynced.empty())
			say(r.unsynced);
		return exit_ok;
	}
	say(e.text());
	for (const std::string &l : r.left)
		say(l);
	return e.status;
}

void print_version()
{
	printf("tvcards %s%s\n", TVCARDS_VERSION,
	       pci_names_built_in() ? "" : " (no PCI names)");
}

namespace
{

// How each option of the command was last typed, for the messages that
// name it.
std::map<int, std::string> typed_options;

// The option OPT that getopt_long has just given, as it was typed (LONG:
// by a long name): "--root" of "--root=DIR" and of "--root" "DIR", "--ro"
// of "--ro" "DIR", "-r" of "-r" "DIR", "-rDIR" and "-fr" "DIR". A value of
// its own is an argument of its own.
std::string option_given(char **argv, int opt, bool is_long)
{
	std::string typed = argv[optind - 1];

	if (!is_long)
		return std::string("-") + (char)opt;
	if (optarg == argv[optind - 1] && optind >= 2)
		typed = argv[optind - 2];
	return typed.substr(0, typed.find('='));
}

// The long options that the abbreviation TYPED ("--p", "--p=x") could be,
// "--pci-ids or --prometheus", when it is more than one; "" otherwise.
std::string ambiguous_long(const std::string &typed,
			   const std::vector<struct option> &all)
{
	const std::string abbrev = typed.substr(2, typed.find('=') - 2);
	std::vector<std::string> could;

	for (const struct option &o : all)
		if (o.name != nullptr && !abbrev.empty() &&
		    std::string(o.name).compare(0, abbrev.size(), abbrev) == 0)
			could.push_back(std::string("--") + o.name);
	return could.size() < 2 ? "" : listed_words(could, "or");
}

} // namespace

std::optional<int> options(int argc, char **argv, const char *shortopts,
			   const struct option *longopts, const char *help,
			   bool (*take)(int opt, const char *arg, void *ctx),
			   void *ctx, const char *repeatable)
{
	std::string optstring = std::string(":") + shortopts + "V";
	std::vector<struct option> all;
	std::string which, given;
	size_t eq;
	int opt, longindex = -1;

	// Every command takes --version as the tool does.
	for (const struct option *o = longopts; o->name != nullptr; o++)
		all.push_back(*o);
	all.push_back({ "version", no_argument, nullptr, 'V' });
	all.push_back({ nullptr, 0, nullptr, 0 });
	// Zero, not 1, makes glibc start afresh, ordering rules included.
	optind = 0;
	opterr = 0;
	typed_options.clear();
	while ((opt = getopt_long(argc, argv, optstring.c_str(), all.data(),
				  &longindex)) != -1) {
		const bool is_long = longindex >= 0;

		longindex = -1;
		if (opt == 'h') {
			fputs(help, stdout);
			return exit_ok;
		}
		if (opt == 'V') {
			print_version();
			return exit_ok;
		}
		// An unknown long option leaves optopt 0; one without its value
		// is the last argument, and is named as it was given; a known
		// one given a value it does not take is "--json=1".
		which = argv[optind - 1];
		eq = which.find('=');
		if (opt == '?' && optopt && which.compare(0, 2, "--") == 0 &&
		    eq != std::string::npos)
			return bad_usage(which.substr(0, eq) +
						 " takes no value",
					 argv[0]);
		if (optopt && (opt != ':' || which.compare(0, 2, "--") != 0))
			which = std::string("-") + (char)optopt;
		if (opt == ':')
			return bad_usage(which + " needs a value", argv[0]);
		// An empty value is an unset variable in a script: "--root ''"
		// would be the live system.
		if (opt != '?' && opt != ':')
			typed_options[opt] = option_given(argv, opt, is_long);
		if (opt != '?' && optarg != nullptr && *optarg == '\0')
			return bad_usage(typed_options[opt] + " is empty",
					 argv[0]);
		// A value given twice would silently be the last one.
		if (opt != '?' && optarg != nullptr &&
		    strchr(repeatable, opt) == nullptr) {
			if (given.find((char)opt) != std::string::npos)
				return bad_usage(typed_options[opt] +
							 " given twice",
						 argv[0]);
			given += (char)opt;
		}
		// glibc leaves an abbreviation of two long options unknown.
		if (opt == '?' && optopt == 0 &&
		    which.compare(0, 2, "--") == 0 &&
		    !ambiguous_long(which, all).empty())
			return bad_usage("option '" + which.substr(0, eq) +
						 "' is ambiguous: " +
						 ambiguous_long(which, all),
					 argv[0]);
		if (opt == '?' || take == nullptr || !take(opt, optarg, ctx))
			return bad_usage("unknown option '" + which + "'",
					 argv[0]);
	}
	return std::nullopt;
}

std::string given_as(int opt, const char *name)
{
	auto it = typed_options.find(opt);

	return it == typed_options.end() ? name : it->second;
}

void say_would_write(const std::string &path)
{
	struct stat st;
	const bool there = stat(path.c_str(), &st) == 0;

	printf("%s\n", printable(path + (there ? ": would be replaced"
					       : ": would be created"))
			       .c_str());
}

const struct option help_only[] = { { "help", no_argument, nullptr, 'h' },
				    { nullptr, 0, nullptr, 0 } };

bool take_output(int opt, const char *arg, void *ctx)
{
	if (opt != 'o')
		return false;
	*static_cast<std::string *>(ctx) = arg;
	return true;
}

Error check_root(const std::string &root)
{
	struct stat st;

	// No --root: the system itself.
	if (root.empty())
		return Error();
	if (stat(root.c_str(), &st) != 0)
		return errno == ENOENT || errno == ENOTDIR
			       ? Error(root, "no such directory")
			       : errno_error(root, errno);
	if (!S_ISDIR(st.st_mode))
		return Error(root, "not a directory");
	if (!set_root(root))
		return errno_error(root, errno);
	return Error();
}

} // namespace tvcards
