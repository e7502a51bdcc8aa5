// SPDX-License-Identifier: GPL-2.0-or-later
#include "file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "root_path.h"
#include "temp_file.h"

const char input_limit_text[] = "larger than 16 MiB";
const char not_regular_text[] = "not a regular file";

namespace
{

// Appends what FD holds to BYTES, up to one byte past the limit.
bool read_fd(int fd, std::string &bytes, std::string &err)
{
	char buf[65536];
	ssize_t n;

	for (;;) {
		n = read(fd, buf, sizeof(buf));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			err = strerror(errno);
			return false;
		}
		if (n == 0)
			return true;
		bytes.append(buf, (size_t)n);
		if (bytes.size() > input_limit) {
			err = input_limit_text;
			return false;
		}
	}
}

} // namespace

bool read_whole_file(const std::string &path, std::string &bytes,
		     std::string &err)
{
	struct stat st;
	bool ok = false;
	int fd = 0;

	bytes.clear();
	// Not blocking: a FIFO is refused at once instead of waiting for a
	// writer.
	if (path != "-")
		fd = root_open(path, O_RDONLY | O_NONBLOCK);
	if (fd < 0) {
		err = strerror(errno);
		return false;
	}
	if (fstat(fd, &st) != 0) {
		err = strerror(errno);
	} else if (S_ISDIR(st.st_mode)) {
		err = strerror(EISDIR);
	} else if (path != "-" && !S_ISREG(st.st_mode)) {
		err = not_regular_text;
	} else if (S_ISREG(st.st_mode) && st.st_size > (off_t)input_limit) {
		err = input_limit_text;
	} else {
		if (S_ISREG(st.st_mode))
			bytes.reserve((size_t)st.st_size + 1);
		ok = read_fd(fd, bytes, err);
	}
	if (fd != 0)
		close(fd);
	if (!ok)
		std::string().swap(bytes);
	return ok;
}

bool replace_file(const std::string &path, const std::string &bytes,
		  std::string &err)
{
	TempFile tmp;

	if (!tmp.write(path, bytes, err))
		return false;
	if (!tmp.commit()) {
		err = strerror(errno);
		return false;
	}
	return sync_dir_of(path, err);
}

// The old bytes go to temporary files beside the new ones before anything
// is renamed, so that putting a file back is one rename that needs no room
// and cannot throw.
bool replace_files(const std::vector<FileChange> &set, size_t &failed,
		   std::string &err)
{
	std::vector<TempFile> news(set.size()), olds(set.size());
	std::vector<FileMode> modes(set.size());
	size_t i, renamed = 0;
	struct stat st;
	int e;

	for (i = 1; i < set.size(); i++) {
		if (dir_of(set[i].path) != dir_of(set[0].path)) {
			failed = i;
			err = "not in the same directory as " + set[0].path;
			return false;
		}
	}
	for (i = 0; i < set.size(); i++) {
		failed = i;
		if (set[i].keep_mode && root_stat(set[i].path, st) == 0 &&
		    S_ISREG(st.st_mode)) {
			modes[i].mode = st.st_mode & 07777;
			modes[i].uid = st.st_uid;
			modes[i].gid = st.st_gid;
		}
		if (!news[i].write(set[i].path, set[i].bytes, err, modes[i]))
			return false;
		if (set[i].before == Before::held &&
		    !olds[i].write(set[i].path, set[i].old, err, modes[i]))
			return false;
	}
	while (renamed < set.size() && news[renamed].commit())
		renamed++;
	if (renamed < set.size()) {
		failed = renamed;
		e = errno;
		for (i = 0; i < renamed; i++) {
			if (set[i].before == Before::held)
				olds[i].commit();
			else if (set[i].before == Before::absent)
				root_unlink(set[i].path);
		}
		err = strerror(e);
		return false;
	}
	failed = 0;
	return set.empty() || sync_dir_of(set[0].path, err);
}
