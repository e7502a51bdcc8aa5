#include "cli.h"

#include <cstdio>

void say(const std::string &msg)
{
	fprintf(stderr, "tvcards: %s\n", msg.c_str());
}

int bad_usage(const std::string &msg, const char *command)
{
	say(msg);
	fprintf(stderr, "Try 'tvcards %s--help'.\n",
		command ? (std::string(command) + " ").c_str() : "");
	return exit_usage;
}

int options(int argc, char **argv, const char *shortopts,
	    const struct option *longopts, const char *help,
	    int (*take)(int opt, const char *arg, void *ctx), void *ctx)
{
	std::string optstring = std::string(":") + shortopts;
	std::string which;
	int opt;

	// Zero, not 1, makes glibc start afresh, ordering rules included.
	optind = 0;
	opterr = 0;
	while ((opt = getopt_long(argc, argv, optstring.c_str(), longopts,
				  nullptr)) != -1) {
		if (opt == 'h') {
			fputs(help, stdout);
			return exit_ok;
		}
		// An unknown long option leaves optopt 0; one without its value
		// is the last argument, and is named as it was given.
		which = argv[optind - 1];
		if (optopt && (opt != ':' || which.compare(0, 2, "--") != 0))
			which = std::string("-") + (char)optopt;
		if (opt == ':')
			return bad_usage(which + " needs a value", argv[0]);
		if (opt == '?' || take == nullptr ||
		    take(opt, optarg, ctx) != 0)
			return bad_usage("unknown option '" + which + "'",
					 argv[0]);
	}
	return -1;
}

const struct option help_only[] = { { "help", no_argument, nullptr, 'h' },
				    { nullptr, 0, nullptr, 0 } };

int take_output(int opt, const char *arg, void *ctx)
{
	if (opt != 'o')
		return 1;
	*static_cast<std::string *>(ctx) = arg;
	return 0;
}
