// Linux side of the crash handler. What the handler calls takes no lock
// and does not touch the heap, since the signal may have landed inside the
// allocator or the loader holding theirs: images are found by the loader's
// lock-free look-up, symbols read from the image files with open/mmap and
// demangled into fixed buffers, and source lines asked of addr2line (from
// binutils) in a child started without the fork handlers and given a few
// seconds. Each thread runs the handler on a stack of its own, so that a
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
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <errno.h>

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
			if (access(g_addr2line, X_OK) == 0)
				return;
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

void PLT_context_regs(void* context, void** pc, void** fp)
{
	const ucontext_t* uc = (const ucontext_t*)context;
#if defined(__x86_64__)
	*pc = (void*)uc->uc_mcontext.gregs[REG_RIP];
	*fp = (void*)uc->uc_mcontext.gregs[REG_RBP];
#elif defined(__aarch64__)
	*pc = (void*)uc->uc_mcontext.pc;
	*fp = (void*)uc->uc_mcontext.regs[29];
#else
	*pc = *fp = nullptr;
#endif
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

// The file to read an image's symbols and lines from: the program's own
// for its empty name; none (empty) for one without a path, such as the
// kernel's vDSO.
static void image_file(const char* name, char* out, size_t len)
{
	out[0] = 0;
	if (name[0] == '/') {
		copy_text(out, len, name);
		return;
	}
	if (name[0])
		return;
	ssize_t n = readlink("/proc/self/exe", out, len - 1);
	out[n > 0 ? n : 0] = 0;
}

int PLT_image_at(const void* a, char* image, size_t image_len, uintptr_t* base)
{
	loaded_image img;
	if (!find_image(a, &img))
		return 0;
	if (img.name[0])
		copy_text(image, image_len, img.name);
	else
		image_file(img.name, image, image_len);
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
	image_file(img.name, path, sizeof(path));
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

// addr2line may never answer (a broken or stopped one first on PATH): the
// report's runs of it share this bound, then the report goes on without
// source lines.
static const long kAddr2lineMs = 8000;

static long ms_since(const timespec& t0)
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (now.tv_sec - t0.tv_sec) * 1000 + (now.tv_nsec - t0.tv_nsec) / 1000000;
}

// Reads the child's answer until it ends or the time is up; true when it
// ended in time.
static bool read_until(int fd, const timespec& t0, char* out, size_t out_len, size_t* got)
{
	for (;;) {
		const long left = kAddr2lineMs - ms_since(t0);
		if (left <= 0)
			return false;
		struct pollfd p = {fd, POLLIN, 0};
		const int n = poll(&p, 1, (int)left);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		char sink[512];
		char* to = *got < out_len - 1 ? out + *got : sink;
		const size_t room = *got < out_len - 1 ? out_len - 1 - *got : sizeof(sink);
		const ssize_t r = read(fd, to, room);
		if (r < 0 && errno == EINTR)
			continue;
		if (r <= 0)
			return true;
		if (to != sink)
			*got += (size_t)r;
	}
}

// Reaps the child once it ends within the time (it may close its output
// and stay); kills its group and reaps it when the time is up. True when it
// ended by itself.
static bool reap_in_time(pid_t pid, bool answered, const timespec& t0)
{
	int status;
	while (answered && ms_since(t0) < kAddr2lineMs) {
		const pid_t r = waitpid(pid, &status, WNOHANG);
		if (r == pid || (r < 0 && errno != EINTR))
			return true;
		const timespec tick = {0, 5 * 1000 * 1000};
		nanosleep(&tick, nullptr);
	}
	kill(-pid, SIGKILL);
	kill(pid, SIGKILL);
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
	return false;
}

// Runs addr2line on one image for several image-relative addresses; its
// output (one "file:line" per address) goes into out. Nothing when the
// time since t0 runs out: the child and all it started are killed.
static size_t run_addr2line(const char* path, char (*addr)[32], int count, const timespec& t0, char* out, size_t out_len)
{
	if (ms_since(t0) >= kAddr2lineMs)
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
	size_t got = 0;
	const bool ended = read_until(fds[0], t0, out, out_len, &got);
	close(fds[0]);
	if (!reap_in_time(pid, ended, t0))
		got = 0;
	out[got] = 0;
	return got;
}

// One "file:line" answer; "??:0" and "??:?" mean unknown.
static void parse_source_line(const char* s, const char* end, char* file, size_t file_len, int* line)
{
	const char* colon = nullptr;
	for (const char* p = s; p < end; ++p)
		if (*p == ':')
			colon = p;
	if (!colon || s[0] == '?' || colon + 1 >= end || colon[1] < '0' || colon[1] > '9')
		return;
	int ln = 0;
	for (const char* p = colon + 1; p < end && *p >= '0' && *p <= '9'; ++p)
		ln = ln * 10 + (*p - '0');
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
		image_file(img.name, paths[i], sizeof(paths[i]));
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
