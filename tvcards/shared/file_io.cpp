// SPDX-License-Identifier: GPL-2.0-or-later
#include "shared/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/exitcodes.h"
#include "shared/root_path.h"
#include "shared/std_streams.h"
#include "shared/temp_file.h"

namespace tvcards
{

const char input_limit_text[] = "larger than 16 MiB";
const char unsynced_text[] =
	"; the files are in place but may not last a crash";
const char not_regular_text[] = "not a regular file";

Error write_error(const std::string &path, const std::string &why)
{
	return Error(path, "cannot write: " + why);
}

Error read_fd(int fd, const std::string &path, std::string &bytes)
{
	char buf[65536];
	ssize_t n;

	for (;;) {
		n = read(fd, buf, sizeof(buf));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return errno_error(path, errno);
		if (n == 0)
			return Error();
		bytes.append(buf, (size_t)n);
		if (bytes.size() > input_limit)
			return Error(path, input_limit_text);
	}
}

namespace
{

// Whether ST is that of the file open as standard input.
bool is_stdin(const struct stat &st)
{
	struct stat in;

	return !std_stream_closed(0) && fstat(0, &in) == 0 &&
	       in.st_dev == st.st_dev && in.st_ino == st.st_ino;
}

} // namespace

Error output_is_input(const std::string &output,
		      const std::vector<std::string> &inputs)
{
	struct stat out, in;

	if (output.empty() || output == "-" || stat(output.c_str(), &out) != 0)
		return Error();
	for (const std::string &i : inputs)
		if (!i.empty() && i != "-" && stat(i.c_str(), &in) == 0 &&
		    in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
			Error e(output,
				"is also read, as " + i + "; nothing written");
			e.status = TVCARDS_EXIT_USAGE;
			return e;
		}
	return Error();
}

Error read_whole_file(const std::string &path, std::string &bytes)
{
	const bool standard_input = path == "-";
	struct stat st;
	Error err;
	int fd = 0;

	bytes.clear();
	// Its number may be a file of ours by now.
	if (standard_input && std_stream_closed(0))
		return Error(path, "standard input is closed");
	// Not blocking: a FIFO is refused at once instead of waiting for a
	// writer.
	if (!standard_input)
		fd = root_open(path, O_RDONLY | O_NONBLOCK);
	if (fd < 0)
		return errno_error(path, errno);
	if (fstat(fd, &st) != 0) {
		err = errno_error(path, errno);
	} else if (!standard_input && S_ISFIFO(st.st_mode) && is_stdin(st)) {
		// /dev/stdin and its like, a pipe as often as not: read
		// there, blocking, as "-" is.
		close(fd);
		fd = -1;
		err = read_fd(0, path, bytes);
	} else if (S_ISDIR(st.st_mode)) {
		err = errno_error(path, EISDIR);
	} else if (!standard_input && !S_ISREG(st.st_mode)) {
		err = Error(path, not_regular_text);
	} else if (S_ISREG(st.st_mode) && st.st_size > (off_t)input_limit) {
		err = Error(path, input_limit_text);
	} else {
		if (S_ISREG(st.st_mode))
			bytes.reserve((size_t)st.st_size + 1);
		err = read_fd(fd, path, bytes);
	}
	if (!standard_input && fd >= 0)
		close(fd);
	if (err)
		std::string().swap(bytes);
	return err;
}

Error replace_file(const std::string &path, const std::string &bytes,
		   Replacement &r)
{
	std::vector<FileChange> set(1);

	set[0].path = path;
	set[0].bytes = bytes;
	return replace_files(set, r);
}

namespace
{

// Puts back the file C that was renamed into place, before any message is
// made: 0 when it is as it was, else the errno of the failure, or -1 when
// what it held is not known.
int put_back(const FileChange &c, TempFile &old)
{
	switch (c.before) {
	case Before::held:
		return old.commit();
	case Before::absent:
		return root_unlink(c.path) == 0 || errno == ENOENT ? 0 : errno;
	case Before::unknown:
		break;
	}
	return -1;
}

// Why the file C, renamed into place, is left new: put_back's E.
std::string left_new(const FileChange &c, int e)
{
	std::string why = " (what it held is not known)";

	if (e > 0)
		why = std::string(c.before == Before::held
					  ? " (cannot be put back: "
					  : " (cannot be removed: ") +
		      strerror(e) + ")";
	return c.path + ": left new" + why;
}

// What the file at PATH holds now that it was not renamed, or was put
// back.
std::string left_as_before(const std::string &path)
{
	struct stat st;

	if (root_stat(path, st, false) != 0 && errno == ENOENT)
		return path + ": left missing";
	return path + ": left old";
}

} // namespace

// The old bytes go to temporary files beside the new ones before anything
// is renamed, so that putting a file back is one rename that needs no room
// and cannot throw.
Error replace_files(const std::vector<FileChange> &set, Replacement &r)
{
	std::vector<TempFile> news(set.size()), olds(set.size());
	std::vector<int> back(set.size(), 0);
	std::vector<FileMode> modes(set.size());
	const std::string dir = set.empty() ? "" : dir_of(set[0].path);
	size_t i, renamed = 0;
	bool mixed = false;
	struct stat st;
	int dir_fd;
	int e;

	r = Replacement();
	for (i = 1; i < set.size(); i++) {
		if (dir_of(set[i].path) != dir) {
			r.failed = i;
			return write_error(set[i].path,
					   "not in the same directory as " +
						   set[0].path);
		}
	}
	for (i = 0; i < set.size(); i++) {
		r.failed = i;
		if (set[i].keep_mode && root_stat(set[i].path, st) == 0 &&
		    S_ISREG(st.st_mode)) {
			modes[i].mode = st.st_mode & 07777;
			modes[i].uid = st.st_uid;
			modes[i].gid = st.st_gid;
		}
		Error err = news[i].write(set[i].path, set[i].bytes, modes[i]);
		if (!err && set[i].before == Before::held)
			err = olds[i].write(set[i].path, set[i].old, modes[i]);
		if (err)
			return write_error(set[i].path, err.message);
	}
	// Opened before the renames, so that syncing it after them needs
	// nothing that could fail for want of memory.
	dir_fd = set.empty() ? -1 : root_open(dir, O_RDONLY | O_DIRECTORY);
	const int dir_err = dir_fd < 0 ? errno : 0;
	e = 0;
	while (renamed < set.size() && (e = news[renamed].commit()) == 0)
		renamed++;
	if (renamed < set.size()) {
		r.failed = renamed;
		for (i = 0; i < renamed; i++) {
			back[i] = put_back(set[i], olds[i]);
			mixed = mixed || back[i] != 0;
		}
		if (dir_fd >= 0)
			close(dir_fd);
		for (i = 0; mixed && i < set.size(); i++)
			r.left.push_back(back[i] != 0
						 ? left_new(set[i], back[i])
						 : left_as_before(set[i].path));
		return write_error(set[renamed].path, strerror(e));
	}
	r.failed = 0;
	e = set.empty() ? 0 : dir_fd < 0 ? dir_err : sync_dir(dir_fd);
	if (e != 0)
		r.unsynced = dir + " cannot be synced: " + strerror(e) +
			     unsynced_text;
	return Error();
}

std::vector<std::string> directory_names(const std::string &path)
{
	std::vector<std::string> v;
	DIR *d = opendir(path.c_str());

	for (struct dirent *e; d && (e = readdir(d));)
		if (e->d_name[0] != '.')
			v.push_back(e->d_name);
	if (d)
		closedir(d);
	std::sort(v.begin(), v.end());
	return v;
}

} // namespace tvcards
