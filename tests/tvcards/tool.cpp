// SPDX-License-Identifier: GPL-2.0-or-later
#include "tool.h"

#include <cctype>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fake_etc.h"

// Runs a program in a forked child and gathers its exit status, output and peak memory, and
// supplies text helpers for comparing that output with expected listings. Standard input, output
// and error go through files in a temporary directory, so a child that writes a lot cannot block
// on a full pipe. The wrappers for the tvcards binary and the schema validator build an argument
// list and pass it to the same runner, which throws when the child ends by a signal.
ToolResult run_program(const std::vector<std::string> &args,
		       const std::string &input, long file_size_limit,
		       const std::string &cwd)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string in = dir + "/in", out = dir + "/out", err = dir + "/err";
	std::vector<char *> argv;
	ToolResult r;
	int st;

	write_file(in, input);
	argv.reserve(args.size() + 1);
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);

	pid_t pid = fork();
	if (pid < 0)
		throw std::runtime_error("fork failed");
	if (pid == 0) {
		// Opened before chdir, so that a relative path would still resolve against the caller's
		// directory.
		int fd0 = open(in.c_str(), O_RDONLY);
		int fd1 = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		int fd2 = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (fd0 < 0 || fd1 < 0 || fd2 < 0 ||
		    (!cwd.empty() && chdir(cwd.c_str()) != 0))
			_exit(126);
		dup2(fd0, 0);
		dup2(fd1, 1);
		dup2(fd2, 2);
		if (file_size_limit >= 0) {
			struct rlimit rl = { (rlim_t)file_size_limit,
					     (rlim_t)file_size_limit };
			// Ignored, the signal makes the write fail instead.
			signal(SIGXFSZ, SIG_IGN);
			// The captured output and error are regular files, so the limit holds for them too. It
			// survives exec, as do the ignored signal and the alarm.
			setrlimit(RLIMIT_FSIZE, &rl);
		}
		// A run that hangs (a FIFO waited on, a lock never given up)
		// is ended, and fails its test, rather than stopping the suite.
		alarm(run_time_limit);
		execvp(argv[0], argv.data());
		_exit(127);
	}
	struct rusage ru = {};
	if (wait4(pid, &st, 0, &ru) != pid)
		throw std::runtime_error(args[0] + " cannot be waited for");
	if (WIFSIGNALED(st) && WTERMSIG(st) == SIGALRM)
		throw std::runtime_error(args[0] + " still ran after " +
					 std::to_string(run_time_limit) + " s");
	if (!WIFEXITED(st))
		throw std::runtime_error(args[0] + " did not exit");
	r.status = WEXITSTATUS(st);
	r.max_rss_kib = ru.ru_maxrss;
	r.out = read_file(out);
	r.err = read_file(err);
	return r;
}

ToolResult run_tool(const std::vector<std::string> &args,
		    const std::string &input, long file_size_limit)
{
	std::vector<std::string> argv = { TVCARDS_BIN };

	argv.insert(argv.end(), args.begin(), args.end());
	return run_program(argv, input, file_size_limit);
}

ToolResult run_tool_in(const std::string &cwd,
		       const std::vector<std::string> &args)
{
	std::vector<std::string> argv = { TVCARDS_BIN };

	argv.insert(argv.end(), args.begin(), args.end());
	return run_program(argv, "", -1, cwd);
}

std::string schema_errors_of(const std::string &name, const std::string &text)
{
	TempDir tmp;
	const std::string doc = tmp.path() + "/document.json";

	write_file(doc, text);
	ToolResult r = run_program({ "/usr/bin/python3", TVCARDS_VALIDATE_JSON,
				     TVCARDS_DOC_DIR "/" + name, doc });
	// A failing status with text on standard output is a list of schema errors, returned below;
	// only a silent failure throws.
	if (r.status != 0 && r.out.empty())
		throw std::runtime_error("the validator did not run: " + r.err);
	return r.out;
}

std::string replace_all(std::string s, const std::string &from,
			const std::string &to)
{
	// The search resumes after the inserted text, so a TO that contains FROM is not replaced
	// again: "a" to "aa" turns "aa" into "aaaa".
	for (size_t at = s.find(from); at != std::string::npos;
	     at = s.find(from, at + to.size()))
		s.replace(at, from.size(), to);
	return s;
}

std::string import_fixture_listing()
{
	std::string text =
		read_file(TVCARDS_IMPORT_FIXTURES "/expected.listing");
	std::string out;
	size_t start = 0, end;

	if (TVCARDS_TEST_LIBPCI)
		return text;
	for (; start < text.size(); start = end + 1) {
		end = text.find('\n', start);
		std::string line = text.substr(start, end - start);
		// Card lines start with a hex digit and have their first quoted name at column 20. With
		// the closing quote at 25, 25 + 1 - 20 = 6 characters become an empty pair of quotes.
		if (isxdigit((unsigned char)line[0]))
			line.replace(20, line.find('"', 21) + 1 - 20, "\"\"");
		out += line + "\n";
	}
	return out;
}

std::string listing_section(const std::string &listing,
			    const std::string &table)
{
	size_t from = listing.find("# " + table + ":");
	size_t to;

	if (from == std::string::npos)
		return "";
	to = listing.find("\n# ", from + 1);
	// The + 1 keeps the newline that ends the section's last line.
	return listing.substr(from, to == std::string::npos ? std::string::npos
							    : to + 1 - from);
}
