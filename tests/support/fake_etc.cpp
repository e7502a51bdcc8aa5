// SPDX-License-Identifier: GPL-2.0-or-later
#include "fake_etc.h"
#include "facts.h"

#include "temp_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Builds a fake /etc in a scratch directory, runs a command against it through the runner script
// and gathers what the run left into a RunResult. run_in_etc leads: lay_out writes the tree,
// run_shell starts the quoted command line, and read_file, entry_text and dir_entries read the
// results back before the scratch directory goes. namespaces_available makes one such run with an
// empty tree and keeps the answer for the rest of the process. Setup failures throw
// std::runtime_error, while a failed run is told through the status.
void mkdirs(const std::string &path)
{
	// For "/a/b" this makes "/a" at i = 2 and "/a/b" at i = 4; starting at 1 keeps the empty
	// prefix before the leading slash away from mkdir.
	for (size_t i = 1; i <= path.size(); i++) {
		if (i < path.size() && path[i] != '/')
			continue;
		std::string part = path.substr(0, i);
		if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
			throw std::runtime_error("mkdir " + part + ": " +
						 strerror(errno));
	}
}

std::string parent_of(const std::string &path)
{
	return path.substr(0, path.rfind('/'));
}

std::string shell_quote(const std::string &s)
{
	// A single quote cannot be escaped inside single quotes, so it closes them, adds \' and opens
	// them again: it's becomes 'it'\''s'.
	std::string q = "'";
	for (char c : s)
		q += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return q + "'";
}

// Gives 0 to 255 when the shell exited, and -1 when it could not be started or was ended by a
// signal.
int run_shell(const std::string &cmd)
{
	// NOLINTNEXTLINE(cert-env33-c): the runner is a shell script
	int st = system(cmd.c_str());
	if (st == -1 || !WIFEXITED(st))
		return -1;
	return WEXITSTATUS(st);
}

// What a run left at PATH: a file's bytes, "-> T" for a link (never read
// through: it may be /dev/full), "(directory)" for a directory.
std::string entry_text(const std::string &path)
{
	struct stat st;
	char target[256] = "";
	ssize_t n;

	if (lstat(path.c_str(), &st) != 0)
		return "";
	if (S_ISDIR(st.st_mode))
		return "(directory)";
	if (!S_ISLNK(st.st_mode))
		return read_file(path);
	n = readlink(path.c_str(), target, sizeof(target) - 1);
	// readlink adds no end byte, so the length comes from n; a failure's -1 counts as 0 rather
	// than turning into a huge size.
	return "-> " + std::string(target, n > 0 ? n : 0);
}

} // namespace

std::map<std::string, std::string> dir_entries(const std::string &dir)
{
	std::map<std::string, std::string> entries;
	DIR *d = opendir(dir.c_str());

	for (dirent *e; d != nullptr && (e = readdir(d)) != nullptr;)
		if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
			entries[e->d_name] = entry_text(dir + "/" + e->d_name);
	if (d != nullptr)
		closedir(d);
	return entries;
}

void write_file(const std::string &path, const std::string &bytes)
{
	mkdirs(parent_of(path));
	std::ofstream f(path, std::ios::binary | std::ios::trunc);
	f.write(bytes.data(), (std::streamsize)bytes.size());
	if (!f.good())
		throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	std::ostringstream s;
	s << f.rdbuf();
	return s.str();
}

bool file_exists(const std::string &path)
{
	struct stat st;
	// lstat makes a dangling link count as existing.
	return lstat(path.c_str(), &st) == 0;
}

void lay_out(const EtcTree &tree, const std::string &root)
{
	mkdirs(root + "/etc");
	for (const EtcEntry &e : tree) {
		std::string path = root + "/etc/" + e.path;
		switch (e.kind) {
		case EtcEntry::DIR:
			mkdirs(path);
			break;
		case EtcEntry::SYMLINK:
			mkdirs(parent_of(path));
			if (symlink(e.content.c_str(), path.c_str()) != 0)
				throw std::runtime_error("symlink " + path);
			break;
		case EtcEntry::FILE:
			write_file(path, e.content);
			break;
		}
	}
}

bool namespaces_available(std::string *why)
{
	static int known = -1;
	static std::string reason;
	if (known < 0) {
		RunResult r = run_in_etc({}, { "/bin/true" });
		known = r.status == 0;
		if (!known)
			reason =
				"run-in-etc.sh could not set up /etc (status " +
				std::to_string(r.status) + "): " + r.err;
	}
	if (why)
		*why = reason;
	return known == 1;
}

RunResult run_in_etc(const EtcTree &tree, const std::vector<std::string> &argv,
		     bool merge)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string out = dir + "/out";
	lay_out(tree, dir + "/root");
	mkdirs(out);

	std::string cmd;
	if (merge)
		cmd += "TVDETECT_TEST_MERGE=1 ";
	cmd += shell_quote(TVDETECT_RUN_IN_ETC) + " " +
	       shell_quote(dir + "/root/etc") + " " + shell_quote(out);
	for (const std::string &a : argv)
		cmd += " " + shell_quote(a);
	cmd += " 2>" + shell_quote(dir + "/runner.err");

	RunResult r;
	int st = run_shell(cmd);
	if (st != 0 || !file_exists(out + "/status")) {
		// A runner that exits with 0 but leaves no status file gives -1, so it cannot pass for a
		// command that succeeded.
		r.status = st == 0 ? -1 : st;
		r.err = read_file(dir + "/runner.err");
	} else {
		r.out = read_file(out + "/stdout");
		r.err = read_file(out + "/stderr");
		r.status = (int)strtol(read_file(out + "/status").c_str(),
				       nullptr, 10);
		std::string script = out + "/rc.d/" TVDETECT_START_SCRIPT_NAME;
		r.script_exists = file_exists(script);
		r.script = entry_text(script);
		r.rc_d = dir_entries(out + "/rc.d");
		struct stat st;
		if (lstat(script.c_str(), &st) == 0)
			r.script_mode = (int)(st.st_mode & 07777);
	}
	return r;
}
