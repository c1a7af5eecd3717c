// Linux side of the crash handler. What the handler calls takes no lock
// and does not touch the heap, since the signal may have landed inside the
// allocator or the loader holding theirs: images are found by the loader's
// lock-free look-up, symbols read from the image files with open/mmap and
// demangled into fixed buffers, and source lines asked of addr2line (from
// binutils) in a child started without the fork handlers, stopped when it
// neither answers nor works. Each thread runs the handler on a stack of its own, so that a
// thread whose stack overflowed still writes its report.
#include "platform/crash.h"
#include "platform/demangle.h"

#include <initializer_list>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <errno.h>
#include <limits.h>

// addr2line's path, found before any crash: searching PATH in the child
// would be more work in a copy of a program that may be in any state.
static char g_addr2line[1024];

void PLT_prepare_crash_report()
{
	const char* path = getenv("PATH");
	const char* from = path && *path ? path : "/usr/bin:/bin";
	while (*from) {
		const char* end = strchr(from, ':');
		size_t n = end ? (size_t)(end - from) : strlen(from);
		static const char name[] = "/addr2line";
		if (n > 0 && n + sizeof(name) <= sizeof(g_addr2line)) {
			memcpy(g_addr2line, from, n);
			memcpy(g_addr2line + n, name, sizeof(name));
			struct stat st;
			if (stat(g_addr2line, &st) == 0 && S_ISREG(st.st_mode) && access(g_addr2line, X_OK) == 0)
				return;	// a folder of that name passes access(X_OK): not it
		}
		if (!end)
			break;
		from = end + 1;
	}
	g_addr2line[0] = 0;
}

const int PLT_SIGILL = SIGILL, PLT_SIGFPE = SIGFPE, PLT_SIGBUS = SIGBUS, PLT_SIGSEGV = SIGSEGV,
		  PLT_SIGTRAP = SIGTRAP, PLT_SIGEMT = 0, PLT_SIGSYS = SIGSYS;

int PLT_install_signal(int sig, PLT_sig_handler h)
{
	struct sigaction sa;
	memset(&sa, 0, sizeof(sa));
	sa.sa_sigaction = (void (*)(int, siginfo_t*, void*))h;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
	return sigaction(sig, &sa, nullptr) == 0 ? 0 : errno;
}

// The signal stack of this thread, given back when the thread ends. The
// demangler's tables for a long name take some 80 kB of it; pages never
// touched cost nothing. Kept under a thread key rather than a thread_local
// object, whose registration takes the loader's lock.
enum { kSignalStackSize = 1 << 20 };
static pthread_key_t g_signal_stack_key;
static pthread_once_t g_signal_stack_once = PTHREAD_ONCE_INIT;

static size_t guard_size()
{
	return (size_t)sysconf(_SC_PAGESIZE);
}

static void drop_signal_stack(void* map)
{
	stack_t now;
	if (sigaltstack(nullptr, &now) == 0 && now.ss_sp == (char*)map + guard_size()) {
		stack_t off = {};
		off.ss_flags = SS_DISABLE;
		sigaltstack(&off, nullptr);
	}
	munmap(map, guard_size() + kSignalStackSize);
}

static void make_signal_stack_key()
{
	pthread_key_create(&g_signal_stack_key, drop_signal_stack);
}

int PLT_give_thread_signal_stack()
{
	pthread_once(&g_signal_stack_once, make_signal_stack_key);
	if (pthread_getspecific(g_signal_stack_key))
		return 0;
	// A page below it faults: a handler that overflowed this one too dies
	// rather than write over other memory.
	const size_t len = guard_size() + kSignalStackSize;
	void* map = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
	if (map == MAP_FAILED)
		return errno;
	mprotect(map, guard_size(), PROT_NONE);
	stack_t ss = {};
	ss.ss_sp = (char*)map + guard_size();
	ss.ss_size = kSignalStackSize;
	if (sigaltstack(&ss, nullptr) != 0 || pthread_setspecific(g_signal_stack_key, map) != 0) {
		const int err = errno;
		drop_signal_stack(map);
		return err;
	}
	return 0;
}

void PLT_wait_for_ever()
{
	for (;;)
		pause();
}

void PLT_ignore_sigpipe()
{
	signal(SIGPIPE, SIG_IGN);
}

const char* PLT_signal_name(int sig)
{
	return sigabbrev_np(sig);
}

const char* PLT_signal_text(int sig)
{
	return sigdescr_np(sig);
}

void PLT_siginfo_fields(void* siginfo, int* signo, int* err, int* code, int* status, uintptr_t* addr)
{
	const siginfo_t* si = (const siginfo_t*)siginfo;
	*signo = si->si_signo;
	*err = si->si_errno;
	*code = si->si_code;
	*status = si->si_status;
	*addr = (uintptr_t)si->si_addr;
}

void PLT_context_regs(void* context, void** pc, void** fp, void** sp)
{
	const ucontext_t* uc = (const ucontext_t*)context;
#if defined(__x86_64__)
	*pc = (void*)uc->uc_mcontext.gregs[REG_RIP];
	*fp = (void*)uc->uc_mcontext.gregs[REG_RBP];
	*sp = (void*)uc->uc_mcontext.gregs[REG_RSP];
#elif defined(__aarch64__)
	*pc = (void*)uc->uc_mcontext.pc;
	*fp = (void*)uc->uc_mcontext.regs[29];
	*sp = (void*)uc->uc_mcontext.sp;
#else
	*pc = *fp = *sp = nullptr;
#endif
}

// A reader that takes nothing for this long (a full pipe nobody reads)
// ends the report's writes there: the program must still end.
static const long kWriteIdleMs = 5000;

static long ms_since(const timespec& t0)
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (now.tv_sec - t0.tv_sec) * 1000 + (now.tv_nsec - t0.tv_nsec) / 1000000;
}

int PLT_write_within(int fd, const char* p, size_t n)
{
	static int stuck = -1;
	if (fd == stuck)
		return -1;
	timespec last;
	clock_gettime(CLOCK_MONOTONIC, &last);
	while (n > 0) {
		const long left = kWriteIdleMs - ms_since(last);
		struct pollfd pf = {fd, POLLOUT, 0};
		const int r = left > 0 ? poll(&pf, 1, (int)left) : 0;
		if (r < 0 && errno == EINTR)
			continue;
		if (r <= 0 || (pf.revents & (POLLERR | POLLNVAL))) {
			stuck = fd;
			return -1;
		}
		// A pipe with room takes up to PIPE_BUF at once without waiting; a
		// socket may take less than poll promised, so it is asked not to wait.
		const size_t piece = n < PIPE_BUF ? n : PIPE_BUF;
		ssize_t w = send(fd, p, piece, MSG_DONTWAIT | MSG_NOSIGNAL);
		if (w < 0 && errno == ENOTSOCK)
			w = write(fd, p, piece);
		if (w < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
			continue;
		if (w <= 0) {
			stuck = fd;
			return -1;
		}
		p += w;
		n -= (size_t)w;
		clock_gettime(CLOCK_MONOTONIC, &last);
	}
	return 0;
}

static void copy_text(char* dst, size_t len, const char* src)
{
	if (!len)
		return;
	size_t n = src ? strlen(src) : 0;
	if (n >= len)
		n = len - 1;
	if (n)
		memcpy(dst, src, n);
	dst[n] = 0;
}

static void line_join(char* out, size_t len, const char* a, const char* b, const char* c)
{
	copy_text(out, len, a);
	size_t n = strlen(out);
	copy_text(out + n, len - n, b);
	n = strlen(out);
	copy_text(out + n, len - n, c);
}

// The loaded image holding a. dladdr would take the loader's lock, which a
// thread stopped inside dlopen holds; _dl_find_object takes none.
struct loaded_image {
	const char*	name;		// the loader's name: "" for the program itself
	uintptr_t	map_start;	// where its first mapping begins
	uintptr_t	load_bias;	// what its symbol values are relative to
};

static int find_image(const void* a, loaded_image* img)
{
	struct dl_find_object found;
	if (_dl_find_object(const_cast<void*>(a), &found) != 0 || !found.dlfo_link_map)
		return 0;
	img->name = found.dlfo_link_map->l_name ? found.dlfo_link_map->l_name : "";
	img->map_start = (uintptr_t)found.dlfo_map_start;
	img->load_bias = (uintptr_t)found.dlfo_link_map->l_addr;
	return 1;
}

static void decimal_text(unsigned long v, char* out)
{
	char rev[24];
	int n = 0;
	do rev[n++] = (char)('0' + v % 10), v /= 10; while (v);
	for (int i = 0; i < n; ++i) out[i] = rev[n - 1 - i];
	out[n] = 0;
}

// The file to read an image's symbols and lines from, here or in a child
// (addr2line): the program's own through /proc, which still opens when its
// path has been replaced or deleted since the start; none (empty) for one
// without a path, such as the kernel's vDSO.
static void image_file(const char* name, bool for_child, char* out, size_t len)
{
	out[0] = 0;
	if (name[0] == '/') {
		copy_text(out, len, name);
		return;
	}
	if (name[0] || len < 32)
		return;
	if (!for_child) {
		copy_text(out, len, "/proc/self/exe");
		return;
	}
	char pid[24];
	decimal_text((unsigned long)getpid(), pid);
	line_join(out, len, "/proc/", pid, "/exe");
}

int PLT_image_at(const void* a, char* image, size_t image_len, uintptr_t* base)
{
	loaded_image img;
	if (!find_image(a, &img))
		return 0;
	if (img.name[0]) {
		copy_text(image, image_len, img.name);
	} else {
		// The program's path, as it was started.
		ssize_t n = readlink("/proc/self/exe", image, image_len - 1);
		image[n > 0 ? n : 0] = 0;
	}
	*base = img.map_start;
	return 1;
}

// Nearest function or object symbol at or below rel in the image's
// .symtab (or .dynsym) that reaches rel: one whose size ends before it names
// some other code (one of size 0 names only its own address). On equal
// distance the later entry wins.
static int elf_nearest_symbol(const char* path, uintptr_t rel, char* sym, size_t sym_len, uintptr_t* value)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return 0;
	struct stat st;
	int found = 0;
	if (fstat(fd, &st) == 0 && st.st_size > (off_t)sizeof(Elf64_Ehdr)) {
		void* map = mmap(nullptr, st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
		if (map != MAP_FAILED) {
			const unsigned char* b = (const unsigned char*)map;
			const Elf64_Ehdr* eh = (const Elf64_Ehdr*)b;
			size_t size = (size_t)st.st_size;
			if (memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && eh->e_ident[EI_CLASS] == ELFCLASS64
				&& eh->e_shoff + (size_t)eh->e_shnum * sizeof(Elf64_Shdr) <= size) {
				const Elf64_Shdr* sh = (const Elf64_Shdr*)(b + eh->e_shoff);
				for (int want : {SHT_SYMTAB, SHT_DYNSYM}) {
					uintptr_t best_dist = ~(uintptr_t)0;
					const char* best = nullptr;
					for (int i = 0; i < eh->e_shnum; ++i) {
						if ((int)sh[i].sh_type != want || sh[i].sh_link >= eh->e_shnum)
							continue;
						const Elf64_Shdr& str = sh[sh[i].sh_link];
						if (sh[i].sh_offset + sh[i].sh_size > size || str.sh_offset + str.sh_size > size)
							continue;
						const Elf64_Sym* s = (const Elf64_Sym*)(b + sh[i].sh_offset);
						size_t count = sh[i].sh_size / sizeof(Elf64_Sym);
						for (size_t k = 0; k < count; ++k) {
							int type = ELF64_ST_TYPE(s[k].st_info);
							if ((type != STT_FUNC && type != STT_OBJECT) || s[k].st_shndx == SHN_UNDEF
								|| s[k].st_name == 0 || s[k].st_name >= str.sh_size || s[k].st_value > rel
								|| rel - s[k].st_value >= (s[k].st_size ? s[k].st_size : 1))
								continue;
							uintptr_t d = rel - s[k].st_value;
							if (d <= best_dist) {
								best_dist = d;
								best = (const char*)(b + str.sh_offset + s[k].st_name);
								*value = s[k].st_value;
								if (d == 0)
									break;
							}
						}
					}
					if (best) {
						if (!PLT_demangle(best, sym, sym_len))
							copy_text(sym, sym_len, best);
						found = 1;
						break;
					}
				}
			}
			munmap(map, st.st_size);
		}
	}
	close(fd);
	return found;
}

void PLT_image_symbol(const void* a, char* sym, size_t sym_len, uintptr_t* sym_addr)
{
	loaded_image img;
	if (!find_image(a, &img))
		return;
	char path[1024];
	image_file(img.name, false, path, sizeof(path));
	uintptr_t value = 0;
	if (path[0] && elf_nearest_symbol(path, (uintptr_t)a - img.load_bias, sym, sym_len, &value))
		*sym_addr = value + img.load_bias;
}

static void hex_text(uintptr_t v, char* out)
{
	static const char hex[] = "0123456789abcdef";
	char rev[32];
	int n = 0;
	do rev[n++] = hex[v & 15], v >>= 4; while (v);
	out[0] = '0', out[1] = 'x';
	for (int i = 0; i < n; ++i) out[2 + i] = rev[n - 1 - i];
	out[2 + n] = 0;
}

// addr2line reads the image's debugging entries before its first answer:
// seconds of wall time for a large program on a busy machine, but using
// the processor all along. One that has neither used it nor answered for
// kIdleMs is stopped (asleep, or waiting on something that never comes);
// the report's runs together end at kReportMs, so that a crash always ends.
static const long kIdleMs = 5000;
static const long kReportMs = 30000;

// The processor time process pid has used, in clock ticks; -1 when unknown.
static long cpu_ticks(pid_t pid)
{
	char path[48], num[24];
	decimal_text((unsigned long)pid, num);
	line_join(path, sizeof(path), "/proc/", num, "/stat");
	const int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return -1;
	char buf[1024];
	const ssize_t n = read(fd, buf, sizeof(buf) - 1);
	close(fd);
	if (n <= 0)
		return -1;
	buf[n] = 0;
	// The name, in parentheses, is the 2nd field and may hold blanks; utime
	// is the 14th, stime the 15th.
	const char* p = strrchr(buf, ')');
	if (!p)
		return -1;
	long ticks = 0;
	for (int field = 2; field < 15 && *p;) {
		while (*p && *p != ' ') ++p;
		while (*p == ' ') ++p;
		if (++field >= 14) {
			long v = 0;
			while (*p >= '0' && *p <= '9')
				v = v * 10 + (*p++ - '0');
			ticks += v;
		}
	}
	return ticks;
}

// Whether an addr2line child still works: it answered or used the
// processor within kIdleMs, and the report's time is not up.
struct child_watch {
	pid_t		pid;
	timespec	report_start;
	timespec	last_sign;
	long		ticks;

	child_watch(pid_t p, const timespec& t0) : pid(p), report_start(t0), ticks(cpu_ticks(p))
	{
		clock_gettime(CLOCK_MONOTONIC, &last_sign);
	}
	void answered() { clock_gettime(CLOCK_MONOTONIC, &last_sign); }
	bool working()
	{
		const long now = cpu_ticks(pid);
		if (now != ticks) {
			ticks = now;
			answered();
		}
		return ms_since(last_sign) < kIdleMs && ms_since(report_start) < kReportMs;
	}
};

// How often a silent child is looked at.
static const int kLookMs = 200;

// Reads the child's answer until it ends, `lines` lines have come, or the
// child stops working; true unless it stopped working.
static bool read_until(int fd, child_watch& w, int lines, char* out, size_t out_len, size_t* got)
{
	int seen = 0;
	while (seen < lines) {
		if (!w.working())
			return false;
		struct pollfd p = {fd, POLLIN, 0};
		const int n = poll(&p, 1, kLookMs);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return false;
		if (n == 0)
			continue;
		char sink[512];
		char* to = *got < out_len - 1 ? out + *got : sink;
		const size_t room = *got < out_len - 1 ? out_len - 1 - *got : sizeof(sink);
		const ssize_t r = read(fd, to, room);
		if (r < 0 && errno == EINTR)
			continue;
		if (r <= 0)
			return true;
		for (ssize_t i = 0; i < r; ++i)
			seen += to[i] == '\n';
		if (to != sink)
			*got += (size_t)r;
		w.answered();
	}
	return true;
}

// Reaps the child once it ends while it still works (it may close its
// output and stay); kills its group and reaps it otherwise. True when it
// ended by itself.
static bool reap_in_time(child_watch& w, bool answered)
{
	int status;
	while (answered && w.working()) {
		const pid_t r = waitpid(w.pid, &status, WNOHANG);
		if (r == w.pid || (r < 0 && errno != EINTR))
			return true;
		const timespec tick = {0, 5 * 1000 * 1000};
		nanosleep(&tick, nullptr);
	}
	kill(-w.pid, SIGKILL);
	kill(w.pid, SIGKILL);
	while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {}
	return false;
}

// Runs addr2line on one image for several image-relative addresses; its
// output (one "file:line" per address) goes into out. Nothing when it
// stops working or the report's time runs out: the child and all it
// started are killed.
static size_t run_addr2line(const char* path, char (*addr)[32], int count, const timespec& t0, char* out, size_t out_len)
{
	out[0] = 0;
	if (ms_since(t0) >= kReportMs)
		return 0;
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		return 0;
	const char* argv[PLT_max_trace + 4];
	int argc = 0;
	argv[argc++] = "addr2line";
	argv[argc++] = "-e";
	argv[argc++] = path;
	for (int i = 0; i < count && argc < PLT_max_trace + 3; ++i)
		argv[argc++] = addr[i];
	argv[argc] = nullptr;
	// _Fork runs no fork handlers and takes no allocator lock, which fork
	// does in a program with threads.
	pid_t pid = _Fork();
	if (pid < 0) {
		close(fds[0]), close(fds[1]);
		return 0;
	}
	if (pid == 0) {
		setpgid(0, 0);	// its own group, so that whatever it starts is killed with it
		dup2(fds[1], 1);
		int nul = open("/dev/null", O_WRONLY);
		if (nul >= 0) dup2(nul, 2);
		execve(g_addr2line, (char* const*)argv, environ);
		_exit(127);
	}
	setpgid(pid, pid);
	close(fds[1]);
	child_watch w(pid, t0);
	size_t got = 0;
	const bool answered = read_until(fds[0], w, count, out, out_len, &got);
	close(fds[0]);
	if (!reap_in_time(w, answered))
		got = 0;
	out[got] = 0;
	return got;
}

// One "file:line" answer; "??:0" and "??:?" mean unknown, and so does a
// line number past int.
static void parse_source_line(const char* s, const char* end, char* file, size_t file_len, int* line)
{
	const char* colon = nullptr;
	for (const char* p = s; p < end; ++p)
		if (*p == ':')
			colon = p;
	if (!colon || s[0] == '?' || colon + 1 >= end || colon[1] < '0' || colon[1] > '9')
		return;
	int ln = 0;
	for (const char* p = colon + 1; p < end && *p >= '0' && *p <= '9'; ++p) {
		if (ln > (INT_MAX - (*p - '0')) / 10)
			return;
		ln = ln * 10 + (*p - '0');
	}
	if (ln <= 0)
		return;
	size_t n = (size_t)(colon - s);
	if (n >= file_len)
		n = file_len - 1;
	memcpy(file, s, n);
	file[n] = 0;
	*line = ln;
}

void PLT_source_lines(void* const* addrs, int count, char (*files)[PLT_file_len], int* lines)
{
	if (count > PLT_max_trace)
		count = PLT_max_trace;
	static char paths[PLT_max_trace][1024];
	static uintptr_t rel[PLT_max_trace];
	static int done[PLT_max_trace];
	for (int i = 0; i < count; ++i) {
		files[i][0] = 0;
		lines[i] = -1;
		done[i] = 1;
		loaded_image img;
		if (!g_addr2line[0] || !find_image(addrs[i], &img))
			continue;
		image_file(img.name, true, paths[i], sizeof(paths[i]));
		rel[i] = (uintptr_t)addrs[i] - img.load_bias;
		done[i] = !paths[i][0];
	}
	// One addr2line run per image.
	static char args[PLT_max_trace][32];
	static int which[PLT_max_trace];
	static char out[65536];
	timespec t0;
	clock_gettime(CLOCK_MONOTONIC, &t0);
	for (int i = 0; i < count; ++i) {
		if (done[i])
			continue;
		int n = 0;
		for (int k = i; k < count; ++k)
			if (!done[k] && strcmp(paths[k], paths[i]) == 0) {
				hex_text(rel[k], args[n]);
				which[n++] = k;
				done[k] = 1;
			}
		size_t got = run_addr2line(paths[i], args, n, t0, out, sizeof(out));
		const char* p = out;
		for (int j = 0; j < n && p < out + got; ++j) {
			const char* eol = (const char*)memchr(p, '\n', out + got - p);
			if (!eol)
				eol = out + got;
			parse_source_line(p, eol, files[which[j]], PLT_file_len, &lines[which[j]]);
			p = eol + 1;
		}
	}
}
