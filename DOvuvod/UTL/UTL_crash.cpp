// Crash handler. Inside the handler every line is formatted into a fixed
// buffer, without stdio, and written unbuffered to the log's descriptor:
// the signal may have landed inside the allocator or stdio, holding their
// locks, so nothing here may take a lock or touch the heap. One thread
// writes the report; another that crashes meanwhile waits for the end.
#include "UTL/UTL_crash.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <unistd.h>

#include "GenC/hl_globals.h"
#include "platform/crash.h"
#include "platform/demangle.h"
#include "platform/fs.h"
#include "platform/log_files.h"
#include "platform/mem_report.h"

static const int kMaxEntries = 100;

// Where trace lines go: a descriptor (inside the signal handler, written
// unbuffered) or a stream.
struct crash_sink {
	int		fd;
	FILE*	f;
};

static void put(const crash_sink& out, const char* s)
{
	if (out.f)
		fputs(s, out.f);
	else if (out.fd == 2)
		PLT_write_within(out.fd, s, strlen(s));	// a full pipe must not hold the crash
	else
		zfs_write_all(out.fd, s, strlen(s));
}

// A line formatted into a fixed buffer; what does not fit is cut.
struct line_text {
	char*	s;
	size_t	cap;
	size_t	n;

	line_text(char* buf, size_t len) : s(buf), cap(len), n(0) { s[0] = 0; }
	line_text& add(const char* p)
	{
		while (*p && n + 1 < cap)
			s[n++] = *p++;
		s[n] = 0;
		return *this;
	}
	// Decimal, at least `width` wide with blanks in front.
	line_text& add(long v, int width = 0)
	{
		char digits[24];
		int k = 0;
		unsigned long u = v < 0 ? 0ul - (unsigned long)v : (unsigned long)v;
		do digits[k++] = (char)('0' + u % 10), u /= 10; while (u);
		if (v < 0)
			digits[k++] = '-';
		for (int pad = width - k; pad > 0; --pad)
			add(" ");
		char one[2] = {0, 0};
		while (k) {
			one[0] = digits[--k];
			add(one);
		}
		return *this;
	}
	// "0x" and sixteen hex digits: a 64-bit address does not fit in eight.
	line_text& hex16(uintptr_t v)
	{
		char digits[19] = "0x";
		for (int i = 17; i >= 2; --i, v >>= 4)
			digits[i] = "0123456789abcdef"[v & 15];
		digits[18] = 0;
		return add(digits);
	}
};

static const char* last_component(const char* path)
{
	const char* r = path;
	for (const char* p = path; *p; ++p)
		if (*p == '/' || *p == '\\')
			r = p + 1;
	return r;
}

// The symbol record without the source place, which traces look up for all
// their addresses at once. The name is found whole (a demangled name may be
// far longer than the record holds) and cut to the record.
static void get_symbol_only(void* addr, symbol_info* info)
{
	static char name[4 * PLT_demangle_max];
	info->image[0] = info->symbol[0] = info->file[0] = 0;
	info->image_base = info->symbol_addr = 0;
	info->line = -1;
	if (!PLT_image_at(addr, info->image, sizeof(info->image), &info->image_base))
		return;
	name[0] = 0;
	PLT_image_symbol(addr, name, sizeof(name), &info->symbol_addr);
	line_text(info->symbol, sizeof(info->symbol)).add(name);
}

void UTL_get_debug_symbol(void* addr, symbol_info* info)
{
	get_symbol_only(addr, info);
	if (info->image_base)
		PLT_source_lines(&addr, 1, (char (*)[PLT_file_len])info->file, &info->line);
}

// The symbol text of one address, with its newline, into buf. Addresses
// take sixteen digits: a 64-bit address does not fit in eight.
static void format_symbol(char* buf, size_t len, void* addr, const symbol_info& si)
{
	const uintptr_t a = (uintptr_t)addr;
	line_text out(buf, len);
	if (si.symbol[0] && si.symbol_addr)
		out.add(si.symbol).add(" + ").add((int)(a - si.symbol_addr));
	else if (si.symbol_addr)
		out.hex16(si.symbol_addr).add(" + ").add((int)(a - si.symbol_addr));
	else
		out.hex16(a);
	if (si.file[0])
		out.add(" (").add(last_component(si.file)).add(":").add(si.line).add(")");
	if (si.image[0] && si.image_base)
		out.add(" (").add(last_component(si.image)).add(" + ").add((int)(a - si.image_base)).add(")\n");
	else if (si.image_base)
		out.add(" (").hex16(si.image_base).add(" + ").add((int)(a - si.image_base)).add(")\n");
	else
		out.add(" (?\?\?)\n");
}

// Trace entries n..n+count-1; source places are looked up together. The
// first `exact` addresses are interrupted instructions; the others are
// return addresses, whose call lies one byte before.
static void write_entries(const crash_sink& out, int n, void* const* addrs, int count, int exact)
{
	static char files[kMaxEntries][PLT_file_len];
	static int lines[kMaxEntries];
	static void* calls[kMaxEntries];
	static symbol_info si;
	static char buf[3300];
	for (int i = 0; i < count; ++i)
		calls[i] = i < exact ? addrs[i] : (void*)((uintptr_t)addrs[i] - 1);
	PLT_source_lines(calls, count, files, lines);
	for (int i = 0; i < count; ++i) {
		// A return address may lie just past its function's end (a call
		// that does not return): the call names the function.
		get_symbol_only(calls[i], &si);
		if (!si.symbol_addr)
			get_symbol_only(addrs[i], &si);
		memcpy(si.file, files[i], sizeof(si.file));
		si.line = lines[i];
		line_text number(buf, sizeof(buf));
		number.add(" ").add(n + i, 2).add(") ");
		put(out, buf);
		format_symbol(buf, sizeof(buf), addrs[i], si);
		put(out, buf);
	}
}

void print_symbol(FILE* out, void* addr)
{
	symbol_info si;
	UTL_get_debug_symbol(addr, &si);
	char buf[3300];
	format_symbol(buf, sizeof(buf), addr, si);
	fputs(buf, out);
}

int UTL_valid_memory(const void* addr, size_t len, int want_read, int want_write)
{
	uintptr_t cur = (uintptr_t)addr;
	uintptr_t end = cur + len;
	if (len == 0 || end < cur)
		return 1;
	while (cur < end) {
		uint64_t lo, hi;
		int prot;
		if (!PLT_vm_region_at(cur, &lo, &hi, &prot) || lo > cur)
			return 0;
		if ((want_read && !(prot & PLT_vm_read)) || (want_write && !(prot & PLT_vm_write)))
			return 0;
		cur = (uintptr_t)hi;
	}
	return 1;
}

// Collects the frame-pointer chain's return addresses; stops at memory
// that is not a live stack frame, at a chain that does not climb, or at the
// last entry number. It reads raw stack words, checked by the mapping, so
// the address sanitizer (whose own frames keep no chain) must not stop it.
__attribute__((no_sanitize_address)) static int walk_frames(stack_frame* f, int n, void** addrs)
{
	int count = 0;
	while (f) {
		// A range past the address space's end counts as valid (empty):
		// such a frame, or a misaligned one, ends the chain here.
		const uintptr_t at = (uintptr_t)f;
		if (at % alignof(stack_frame) != 0 || at > UINTPTR_MAX - sizeof(stack_frame))
			break;
		if (!UTL_valid_memory(f, sizeof(stack_frame), 1, 1))
			break;
		if (n + count >= kMaxEntries)
			break;
		if ((uintptr_t)f >= (uintptr_t)f->caller)
			break;
		addrs[count++] = f->return_address;
		f = f->caller;
	}
	return count;
}

// Entry 0 is pc when there is one; then the frame chain from frame. The
// chain is walked with every record checked rather than by an unwinder,
// which would fault on a damaged stack inside the handler and leave no
// report.
static void dump_stack_to(const crash_sink& out, stack_frame* frame, void* pc)
{
	static void* addrs[kMaxEntries];
	int count = 0;
	if (pc)
		addrs[count++] = pc;
	count += walk_frames(frame, count, addrs + count);
	write_entries(out, 0, addrs, count, pc ? 1 : 0);
}

void UTL_dump_stack(FILE* out, stack_frame* frame, void* pc)
{
	if (!frame)
		frame = (stack_frame*)__builtin_frame_address(0);
	dump_stack_to(crash_sink{-1, out}, frame, pc);
}

// The word at the interrupted stack pointer, when it is readable.
__attribute__((no_sanitize_address)) static bool word_at(void* sp, void** word)
{
	if ((uintptr_t)sp % sizeof(void*) != 0 || !UTL_valid_memory(sp, sizeof(void*), 1, 0))
		return false;
	*word = *(void**)sp;
	return true;
}

// The crashed thread's trace. Entry 0 is the interrupted instruction, at 0
// too (a call through a null pointer: its caller's return address still
// lies at the stack pointer and comes next). Then the frame chain; a frame
// pointer of 0 (a libc wait uses the register for other things) ends the
// trace at entry 0: no frame of the thread's is known, and the handler's
// own are not the thread's callers.
static void dump_crashed_stack(const crash_sink& out, void* pc, void* fp, void* sp)
{
	static void* addrs[kMaxEntries];
	int count = 0;
	addrs[count++] = pc;
	if (!pc && word_at(sp, &addrs[count]))
		++count;
	if (fp)
		count += walk_frames((stack_frame*)fp, count, addrs + count);
	write_entries(out, 0, addrs, count, 1);
}

// Whether a thread writes the report, and whether it is this one.
static std::atomic<int> g_reporting{0};
static thread_local int t_reporting = 0;

// Not instrumented by the address sanitizer: before a call that does not
// return (the abort, the wait) it would look up the thread's stack through
// the allocator, whose lock the interrupted thread may hold, when the
// handler runs on the signal stack.
__attribute__((no_sanitize_address)) void fatal_signal_handler(int sig, void* siginfo, void* context)
{
	// Another thread's crash while this one reports would mix the two and
	// the first abort would cut both: it waits for the end. This thread's
	// own second fault ends the program at once.
	if (t_reporting)
		abort();
	int none = 0;
	if (!g_reporting.compare_exchange_strong(none, 1))
		PLT_wait_for_ever();
	t_reporting = 1;
	// Each crash adds its report: the file is not emptied.
	int fd = PLT_open_log("crash_log.txt", false);
	if (fd < 0) {
		PLT_say_log_lost("crash_log.txt");
		fd = 2;
	}
	crash_sink out = {fd, nullptr};
	char buf[512];
	const char* name = sig < 32 ? PLT_signal_name(sig) : nullptr;
	const char* text = sig < 32 ? PLT_signal_text(sig) : nullptr;
	line_text line(buf, sizeof(buf));
	if (sig < 32)
		line.add(name ? name : "?").add(" (").add(text ? text : "?").add(")\n");
	else
		line.add("An unknown signal ").add(sig).add(" has been caught.\n");
	put(out, buf);

	int signo, err, code, status;
	uintptr_t fault;
	PLT_siginfo_fields(siginfo, &signo, &err, &code, &status, &fault);
	line = line_text(buf, sizeof(buf));
	line.add("Sig no: ").add(signo).add(", sig err: ").add(err).add(", sig code: ").add(code)
		.add(", status: ").add(status).add("\n");
	put(out, buf);
	line = line_text(buf, sizeof(buf));
	line.add("Addy: ").hex16(fault).add("\n");
	put(out, buf);

	void *pc, *fp, *sp;
	PLT_context_regs(context, &pc, &fp, &sp);
	dump_crashed_stack(out, pc, fp, sp);
	if (fd != 2)
		zfs.close(fd);

	xer << "This application has crashed.  Please send the file crash_log.txt to Quenmark.\n";
	xer.flush();
	abort();
}

void UTL_debug_init()
{
	PLT_ignore_sigpipe();
	PLT_prepare_crash_report();
	PLT_give_thread_signal_stack();
	const int sigs[] = {PLT_SIGILL, PLT_SIGFPE, PLT_SIGBUS, PLT_SIGSEGV, PLT_SIGTRAP, PLT_SIGEMT, PLT_SIGSYS};
	for (int sig : sigs) {
		if (!sig)
			continue;	// not on this system
		int err = PLT_install_signal(sig, fatal_signal_handler);
		if (err)
			printf("Failed to installed signal: %d\n", err);
	}
}

void dump_hex(FILE* out, const void* addr, int len)
{
	const unsigned char* p = (const unsigned char*)addr;
	for (int at = 0; at < len; at += 16) {
		fputc(' ', out);
		for (int i = 0; i < 16; ++i) {
			if (i && i % 4 == 0)
				fputc(' ', out);
			if (at + i < len)
				fprintf(out, "%02X", p[at + i]);
			else
				fputs("  ", out);
		}
		fputs("     ", out);
		for (int i = 0; i < 16; ++i) {
			if (i && i % 4 == 0)
				fputc(' ', out);
			unsigned char c = at + i < len ? p[at + i] : ' ';
			fputc(at + i < len ? (isprint(c) ? c : '.') : ' ', out);
		}
		fputc('\n', out);
	}
}
