// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * A preload library that makes one call of the C library fail, so that the
 * tests can run the real programs through every failure they can meet.
 *
 *   FAULT_INJECT_PROGRAM=NAME  arm only in the process whose argv[0] ends in
 *                              NAME (not in env, a shell or valgrind's
 *                              launcher on the way to it)
 *   FAULT_INJECT=FUNC:N        fail the N-th call of FUNC
 *   FAULT_INJECT=FUNC:N-M      fail its N-th to M-th calls, for what a
 *                              program does after a failure failing too
 *   FAULT_INJECT_COUNTS=PATH   at exit, write "FUNC COUNT" for every FUNC
 *                              called, and "injected FUNC N" when the
 *                              failure was made
 *
 * FUNC is one of the names in funcs[] below; each stands for the variants
 * that glibc binds (fopen64 for fopen, stat64 for stat, ... with 64-bit file
 * offsets, on x86_64 and on i386 alike). Only calls made while main runs
 * are counted, so the dynamic loader's and the start-up code's own calls
 * (the loader resolves and allocates through these symbols before main) are
 * never failed: a failure there ends the process before the program has a
 * say.
 */
/* stat and stat64 are defined apart here, so no redirection of one to the
 * other. */
#undef _FILE_OFFSET_BITS
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum {
	F_FOPEN,
	F_FREAD,
	F_FWRITE,
	F_FFLUSH,
	F_FCLOSE,
	F_MALLOC,
	F_STAT,
	F_FSTAT,
	F_WRITE,
	F_CLOSE,
	F_RENAME,
	F_MKSTEMP,
	F_FCHMOD,
	F_FSYNC,
	F_OPEN,
	F_DUP,
	F_OPENAT,
	F_RENAMEAT,
	F_OPENAT2,
	F_NUM
};

static const char *const funcs[F_NUM] = {
	"fopen", "fread", "fwrite", "fflush",	"fclose",  "malloc", "stat",
	"fstat", "write", "close",  "rename",	"mkstemp", "fchmod", "fsync",
	"open",	 "dup",	  "openat", "renameat", "openat2",
};

static int armed;
static int target = -1;
static unsigned long target_n, target_last;
static int injected;
static unsigned long counts[F_NUM];
static const char *counts_path;

/* Whether this call, the next of FUNC, is the one to fail. */
static int fail_now(int func)
{
	if (!armed)
		return 0;
	counts[func]++;
	if (func != target || counts[func] < target_n ||
	    counts[func] > target_last)
		return 0;
	injected = 1;
	return 1;
}

/* The C library's own function; dlsym may allocate, see malloc. */
static void *next(const char *name)
{
	void *fn = dlsym(RTLD_NEXT, name);

	if (fn == NULL) {
		static const char msg[] = "fault_inject: no next symbol\n";

		(void)!write(2, msg, sizeof(msg) - 1);
		abort();
	}
	return fn;
}

/* ISO C has no cast from an object pointer to a function pointer. */
#define REAL(type, name)                                          \
	static type real_##name;                                  \
	if (real_##name == NULL) {                                \
		void *sym_ = next(#name);                         \
		memcpy(&real_##name, &sym_, sizeof(real_##name)); \
	}

/* Numbers without stdio or malloc, which may be the ones failing. */
static void put(int fd, const char *s)
{
	(void)!write(fd, s, strlen(s));
}

static void put_num(int fd, unsigned long n)
{
	char buf[24];
	char *p = buf + sizeof(buf);

	*--p = '\0';
	do
		*--p = (char)('0' + n % 10);
	while ((n /= 10) != 0);
	put(fd, p);
}

static void write_counts(void)
{
	int fd, i;

	armed = 0;
	if (counts_path == NULL)
		return;
	fd = open(counts_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (fd < 0)
		return;
	for (i = 0; i < F_NUM; i++) {
		put(fd, funcs[i]);
		put(fd, " ");
		put_num(fd, counts[i]);
		put(fd, "\n");
	}
	if (injected) {
		put(fd, "injected ");
		put(fd, funcs[target]);
		put(fd, " ");
		put_num(fd, target_n);
		put(fd, "\n");
	}
	close(fd);
}

static void configure(const char *argv0)
{
	const char *prog = getenv("FAULT_INJECT_PROGRAM");
	const char *fault = getenv("FAULT_INJECT");
	const char *base = strrchr(argv0, '/');
	char *end;
	size_t len;
	int i;

	base = base != NULL ? base + 1 : argv0;
	if (prog == NULL || strcmp(base, prog) != 0)
		return;
	counts_path = getenv("FAULT_INJECT_COUNTS");
	for (i = 0; fault != NULL && i < F_NUM; i++) {
		len = strlen(funcs[i]);
		if (strncmp(fault, funcs[i], len) == 0 && fault[len] == ':') {
			target = i;
			target_n = strtoul(fault + len + 1, &end, 10);
			target_last = *end == '-' ? strtoul(end + 1, NULL, 10)
						  : target_n;
		}
	}
	armed = 1;
}

static int (*real_main)(int, char **, char **);

static int armed_main(int argc, char **argv, char **envp)
{
	int ret;

	configure(argc > 0 ? argv[0] : "");
	ret = real_main(argc, argv, envp);
	write_counts();
	return ret;
}

/* A program that ends with exit() instead of returning from main. */
__attribute__((destructor)) static void at_exit(void)
{
	if (armed)
		write_counts();
}

typedef int (*start_fn)(int (*)(int, char **, char **), int, char **,
			void (*)(void), void (*)(void), void (*)(void), void *);

int __libc_start_main(int (*main)(int, char **, char **), int argc, char **argv,
		      void (*init)(void), void (*fini)(void),
		      void (*rtld_fini)(void), void *stack_end)
{
	REAL(start_fn, __libc_start_main);
	real_main = main;
	return real___libc_start_main(armed_main, argc, argv, init, fini,
				      rtld_fini, stack_end);
}

/*
 * Under the sanitizers malloc is theirs: their runtime allocates through
 * its own lookups before main, which a malloc in front of theirs upsets.
 */
#ifndef FAULT_INJECT_NO_MALLOC
/*
 * dlsym allocates the first time it runs in a thread. Those few bytes come
 * from a static pool, never failed, never freed.
 */
static char pool[4096] __attribute__((aligned(16)));
static size_t pool_used;
static int resolving_malloc;

static void *from_pool(size_t size)
{
	void *p;

	size = (size + 15) & ~(size_t)15;
	if (size > sizeof(pool) - pool_used)
		return NULL;
	p = pool + pool_used;
	pool_used += size;
	return p;
}

typedef void *(*malloc_fn)(size_t);
typedef void (*free_fn)(void *);

void *malloc(size_t size)
{
	static malloc_fn real_malloc;

	if (real_malloc == NULL) {
		if (resolving_malloc)
			return from_pool(size);
		void *sym = NULL;

		resolving_malloc = 1;
		sym = next("malloc");
		resolving_malloc = 0;
		memcpy(&real_malloc, &sym, sizeof(real_malloc));
	}
	if (fail_now(F_MALLOC)) {
		errno = ENOMEM;
		return NULL;
	}
	return real_malloc(size);
}

/*
 * Looking free up may free an earlier lookup's error text: kept until the
 * lookup is done.
 */
void free(void *p)
{
	static free_fn real_free;
	static void *deferred[8];
	static int resolving_free, ndeferred;
	void *sym;
	int i;

	if ((char *)p >= pool && (char *)p < pool + sizeof(pool))
		return;
	if (real_free == NULL) {
		if (resolving_free) {
			if (ndeferred < 8)
				deferred[ndeferred++] = p;
			return;
		}
		resolving_free = 1;
		sym = next("free");
		resolving_free = 0;
		memcpy(&real_free, &sym, sizeof(real_free));
		for (i = 0; i < ndeferred; i++)
			real_free(deferred[i]);
	}
	real_free(p);
}
#endif

/*
 * A function that fails by returning FAILED with errno ERR and otherwise
 * is the C library's.
 */
#define FAILING(type, name, params, args, func, failed, err)  \
	type name params                                      \
	{                                                     \
		typedef type(*name##_fn) params; /* NOLINT */ \
		REAL(name##_fn, name);                        \
		if (fail_now(func)) {                         \
			errno = (err);                        \
			return (failed);                      \
		}                                             \
		return real_##name args;                      \
	}

FAILING(FILE *, fopen, (const char *path, const char *mode), (path, mode),
	F_FOPEN, NULL, EIO)
FAILING(FILE *, fopen64, (const char *path, const char *mode), (path, mode),
	F_FOPEN, NULL, EIO)
FAILING(int, stat, (const char *path, struct stat *st), (path, st), F_STAT, -1,
	EIO)
FAILING(int, stat64, (const char *path, struct stat64 *st), (path, st), F_STAT,
	-1, EIO)
FAILING(int, fstat, (int fd, struct stat *st), (fd, st), F_FSTAT, -1, EIO)
FAILING(int, fstat64, (int fd, struct stat64 *st), (fd, st), F_FSTAT, -1, EIO)
FAILING(ssize_t, write, (int fd, const void *buf, size_t n), (fd, buf, n),
	F_WRITE, -1, ENOSPC)
FAILING(int, rename, (const char *from, const char *to), (from, to), F_RENAME,
	-1, EIO)
FAILING(int, mkstemp, (char *tmpl), (tmpl), F_MKSTEMP, -1, EIO)
FAILING(int, mkstemp64, (char *tmpl), (tmpl), F_MKSTEMP, -1, EIO)
FAILING(int, renameat,
	(int fromdir, const char *from, int todir, const char *to),
	(fromdir, from, todir, to), F_RENAMEAT, -1, EIO)
FAILING(int, fchmod, (int fd, mode_t mode), (fd, mode), F_FCHMOD, -1, EIO)
FAILING(int, fsync, (int fd), (fd), F_FSYNC, -1, EIO)
FAILING(int, dup, (int fd), (fd), F_DUP, -1, EMFILE)

/* open takes its mode only with O_CREAT or O_TMPFILE. */
#define FAILING_OPEN(name)                                                   \
	int name(const char *path, int flags, ...)                           \
	{                                                                    \
		typedef int (*name##_fn)(const char *, int, ...);            \
		mode_t mode = 0;                                             \
		va_list ap;                                                  \
		REAL(name##_fn, name);                                       \
		if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) { \
			va_start(ap, flags);                                 \
			mode = (mode_t)va_arg(ap, int);                      \
			va_end(ap);                                          \
		}                                                            \
		if (fail_now(F_OPEN)) {                                      \
			errno = EIO;                                         \
			return -1;                                           \
		}                                                            \
		return real_##name(path, flags, mode);                       \
	}

FAILING_OPEN(open)
FAILING_OPEN(open64)

#define FAILING_OPENAT(name)                                                 \
	int name(int dir, const char *path, int flags, ...)                  \
	{                                                                    \
		typedef int (*name##_fn)(int, const char *, int, ...);       \
		mode_t mode = 0;                                             \
		va_list ap;                                                  \
		REAL(name##_fn, name);                                       \
		if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) { \
			va_start(ap, flags);                                 \
			mode = (mode_t)va_arg(ap, int);                      \
			va_end(ap);                                          \
		}                                                            \
		if (fail_now(F_OPENAT)) {                                    \
			errno = EIO;                                         \
			return -1;                                           \
		}                                                            \
		return real_##name(dir, path, flags, mode);                  \
	}

FAILING_OPENAT(openat)
FAILING_OPENAT(openat64)

/* openat2 has no wrapper in glibc 2.36: it is reached through syscall,
 * which passes any other call on with as many arguments as the kernel
 * takes, as glibc's own does. */
long syscall(long number, ...)
{
	typedef long (*syscall_fn)(long, ...);
	long a[6];
	va_list ap;
	int i;

	REAL(syscall_fn, syscall);
	va_start(ap, number);
	for (i = 0; i < 6; i++)
		a[i] = va_arg(ap, long);
	va_end(ap);
	if (number == SYS_openat2 && fail_now(F_OPENAT2)) {
		errno = EIO;
		return -1;
	}
	return real_syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

/* A stream that failed as a failing device makes it fail. */
static void stream_error(FILE *fp)
{
	fp->_flags |= _IO_ERR_SEEN;
	errno = EIO;
}

typedef size_t (*fread_fn)(void *, size_t, size_t, FILE *);
typedef size_t (*fwrite_fn)(const void *, size_t, size_t, FILE *);

size_t fread(void *buf, size_t size, size_t n, FILE *fp)
{
	REAL(fread_fn, fread);
	if (fail_now(F_FREAD)) {
		stream_error(fp);
		return 0;
	}
	return real_fread(buf, size, n, fp);
}

size_t fwrite(const void *buf, size_t size, size_t n, FILE *fp)
{
	REAL(fwrite_fn, fwrite);
	if (fail_now(F_FWRITE)) {
		stream_error(fp);
		return 0;
	}
	return real_fwrite(buf, size, n, fp);
}

typedef int (*stream_fn)(FILE *);

/* A flush that fails loses what was buffered, as a full disk does. */
int fflush(FILE *fp)
{
	REAL(stream_fn, fflush);
	if (fp != NULL && fail_now(F_FFLUSH)) {
		__fpurge(fp);
		stream_error(fp);
		return EOF;
	}
	return real_fflush(fp);
}

/* A close that fails still closes, but what was buffered is lost. */
int fclose(FILE *fp)
{
	REAL(stream_fn, fclose);
	if (fail_now(F_FCLOSE)) {
		__fpurge(fp);
		real_fclose(fp);
		errno = EIO;
		return EOF;
	}
	return real_fclose(fp);
}

typedef int (*close_fn)(int);

/* Linux closes the descriptor even when close reports an error. */
int close(int fd)
{
	REAL(close_fn, close);
	if (fail_now(F_CLOSE)) {
		real_close(fd);
		errno = EIO;
		return -1;
	}
	return real_close(fd);
}
