// SPDX-License-Identifier: GPL-2.0-or-later
#include "shared/root_path.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "shared/temp_file.h"

namespace tvcards
{

namespace
{

std::string prefix;
int root_fd = -1;

// The part of PATH inside the root, "/" for the root itself; false when
// PATH is not under it.
bool inside(const std::string &path, std::string &inner)
{
	if (root_fd < 0 || path.compare(0, prefix.size(), prefix) != 0)
		return false;
	if (path.size() == prefix.size()) {
		inner = "/";
		return true;
	}
	if (path[prefix.size()] != '/')
		return false;
	inner = path.substr(prefix.size());
	return true;
}

// The names of PATH, "" and "." left out.
std::vector<std::string> names_of(const std::string &path)
{
	std::vector<std::string> names;
	size_t at = 0, end;

	while (at <= path.size()) {
		end = path.find('/', at);
		if (end == std::string::npos)
			end = path.size();
		std::string n = path.substr(at, end - at);
		if (!n.empty() && n != ".")
			names.push_back(n);
		at = end + 1;
	}
	return names;
}

std::string path_of(const std::vector<std::string> &names)
{
	std::string s;

	for (const std::string &n : names)
		s += "/" + n;
	return s.empty() ? "/" : s;
}

// Whether the kernel has openat2; false from its first ENOSYS on.
bool have_openat2 = true;

} // namespace

bool set_root(const std::string &dir)
{
	std::string p = dir;
	int fd;

	while (p.size() > 1 && p.back() == '/')
		p.pop_back();
	if (p.empty() || p == "/") {
		if (root_fd >= 0)
			close(root_fd);
		root_fd = -1;
		prefix.clear();
		return true;
	}
	fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return false;
	if (root_fd >= 0)
		close(root_fd);
	root_fd = fd;
	prefix = p;
	return true;
}

const std::string &root_prefix()
{
	return prefix;
}

int root_open(const std::string &path, int flags, mode_t mode)
{
	struct open_how how = {};
	std::string inner;
	long fd;
	int tries = 0;

	if (!inside(path, inner))
		return open(path.c_str(), flags | O_CLOEXEC, mode);
	how.flags = (unsigned)(flags | O_CLOEXEC);
	how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
	how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
	// EAGAIN: a rename elsewhere in the root raced the walk.
	fd = -1;
	errno = ENOSYS;
	while (have_openat2 &&
	       (fd = syscall(SYS_openat2, root_fd, inner.c_str(), &how,
			     sizeof(how))) < 0 &&
	       errno == EAGAIN && ++tries < 100)
		;
	// A kernel older than 5.6 (or a tool that does not know the call):
	// the same walk, done here, and the call not tried again.
	if (fd < 0 && errno == ENOSYS) {
		have_openat2 = false;
		fd = open(in_root(prefix, inner, !(flags & O_NOFOLLOW)).c_str(),
			  flags | O_CLOEXEC, mode);
	}
	return (int)fd;
}

int root_stat(const std::string &path, struct stat &st, bool follow)
{
	std::string inner;
	int fd, r, e;

	if (!inside(path, inner))
		return follow ? stat(path.c_str(), &st)
			      : lstat(path.c_str(), &st);
	fd = root_open(path, O_PATH | (follow ? 0 : O_NOFOLLOW));
	if (fd < 0)
		return -1;
	r = fstat(fd, &st);
	e = errno;
	close(fd);
	errno = e;
	return r;
}

int root_open_parent(const std::string &path, std::string &name)
{
	size_t slash = path.rfind('/');

	name = slash == std::string::npos ? path : path.substr(slash + 1);
	if (name.empty() || name == "." || name == "..") {
		errno = EINVAL;
		return -1;
	}
	return root_open(dir_of(path), O_RDONLY | O_DIRECTORY);
}

namespace
{

// CALL on the parent of PATH and its name.
template <typename F> int at_parent(const std::string &path, F call)
{
	std::string name;
	int dir, r, e;

	dir = root_open_parent(path, name);
	if (dir < 0)
		return -1;
	r = call(dir, name.c_str());
	e = errno;
	close(dir);
	errno = e;
	return r;
}

} // namespace

int root_mkdir(const std::string &path, mode_t mode)
{
	return at_parent(path, [mode](int dir, const char *name) {
		return mkdirat(dir, name, mode);
	});
}

int root_unlink(const std::string &path)
{
	return at_parent(path, [](int dir, const char *name) {
		return unlinkat(dir, name, 0);
	});
}

int root_rmdir(const std::string &path)
{
	return at_parent(path, [](int dir, const char *name) {
		return unlinkat(dir, name, AT_REMOVEDIR);
	});
}

std::string in_root(const std::string &prefix_, const std::string &path,
		    bool follow_last)
{
	std::vector<std::string> todo, done;
	struct stat st;
	char target[PATH_MAX];
	bool gone = false;
	int links = 0;
	ssize_t n;

	if (prefix_.empty())
		return path;
	// The names still to walk, the next one last.
	todo = names_of(path);
	std::vector<std::string>(todo.rbegin(), todo.rend()).swap(todo);
	while (!todo.empty()) {
		std::string name = todo.back();
		todo.pop_back();
		if (name == "..") {
			if (!done.empty())
				done.pop_back();
			continue;
		}
		done.push_back(name);
		if (gone || (todo.empty() && !follow_last))
			continue;
		const std::string here = prefix_ + path_of(done);
		if (lstat(here.c_str(), &st) != 0) {
			gone = true;
			continue;
		}
		if (!S_ISLNK(st.st_mode))
			continue;
		// As for the kernel, more than 40 links resolve to nothing:
		// a path that names no file, rather than one through a link
		// that the caller's stat would follow out of the root.
		n = readlink(here.c_str(), target, sizeof(target));
		if (n <= 0 || (size_t)n >= sizeof(target) || ++links > 40)
			return "";
		done.pop_back();
		const std::string t(target, (size_t)n);
		if (t[0] == '/')
			done.clear();
		std::vector<std::string> more = names_of(t);
		todo.insert(todo.end(), more.rbegin(), more.rend());
	}
	return prefix_ + path_of(done);
}

std::string root_resolve(const std::string &path, bool follow_last)
{
	std::string inner;

	if (!inside(path, inner))
		return path;
	return in_root(prefix, inner, follow_last);
}

} // namespace tvcards
