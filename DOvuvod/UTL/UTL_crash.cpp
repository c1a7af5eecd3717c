// Crash handler. Inside the handler every line is formatted into a buffer
// on the stack and written unbuffered to the log's descriptor.
#include "UTL/UTL_crash.h"

#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "GenC/hl_globals.h"
#include "platform/crash.h"
#include "platform/mem_report.h"

static const int kMaxEntries = 100;

static void put(int fd, const char* s)
{
	PLT_write_all(fd, s, strlen(s));
}

static const char* last_component(const char* path)
{
	const char* r = path;
	for (const char* p = path; *p; ++p)
		if (*p == '/' || *p == '\\')
			r = p + 1;
	return r;
}

void UTL_get_debug_symbol(void* addr, symbol_info* info)
{
	info->image[0] = info->symbol[0] = info->file[0] = 0;
	info->image_base = info->symbol_addr = 0;
	info->line = -1;
	if (!PLT_image_at(addr, info->image, sizeof(info->image), &info->image_base,
			info->symbol, sizeof(info->symbol), &info->symbol_addr))
		return;
	PLT_image_debug_info(addr, info->symbol, sizeof(info->symbol), &info->symbol_addr,
		info->file, sizeof(info->file), &info->line);
}

// The symbol text of one address, with its newline, into buf.
static void format_symbol(char* buf, size_t len, void* addr)
{
	symbol_info si;
	UTL_get_debug_symbol(addr, &si);
	uintptr_t a = (uintptr_t)addr;
	size_t n;
	if (si.symbol[0] && si.symbol_addr)
		n = snprintf(buf, len, "%s + %d", si.symbol, (int)(a - si.symbol_addr));
	else if (si.symbol_addr)
		n = snprintf(buf, len, "0x%016lx + %d", (unsigned long)si.symbol_addr, (int)(a - si.symbol_addr));
	else
		n = snprintf(buf, len, "0x%016lx", (unsigned long)a);
	if (n >= len)
		n = len - 1;
	if (si.file[0])
		n += snprintf(buf + n, len - n, " (%s:%d)", last_component(si.file), si.line);
	if (n >= len)
		n = len - 1;
	if (si.image[0] && si.image_base)
		snprintf(buf + n, len - n, " (%s + %d)\n", last_component(si.image), (int)(a - si.image_base));
	else if (si.image_base)
		snprintf(buf + n, len - n, " (0x%016lx + %d)\n", (unsigned long)si.image_base, (int)(a - si.image_base));
	else
		snprintf(buf + n, len - n, " (?\?\?)\n");
}

static void write_symbol(int fd, void* addr)
{
	char buf[3300];
	format_symbol(buf, sizeof(buf), addr);
	put(fd, buf);
}

static void write_entry(int fd, int n, void* addr)
{
	char head[16];
	snprintf(head, sizeof(head), " % 2d) ", n);
	put(fd, head);
	write_symbol(fd, addr);
}

void print_symbol(FILE* out, void* addr)
{
	char buf[3300];
	format_symbol(buf, sizeof(buf), addr);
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

// Walks the frame-pointer chain; stops at memory that is not a live stack
// frame, at a chain that does not climb, or after the last entry number.
static void walk_frames(int fd, stack_frame* f, int n)
{
	while (f) {
		if (!UTL_valid_memory(f, sizeof(stack_frame), 1, 1))
			return;
		if (n >= kMaxEntries)
			return;
		if ((uintptr_t)f >= (uintptr_t)f->caller)
			return;
		write_entry(fd, n, f->return_address);
		f = f->caller;
		++n;
	}
}

// With a pc: entry 0 is pc, then the callers that glibc's unwinder finds
// beyond the signal frame; when it cannot find pc, the frame chain serves.
static void dump_stack_fd(int fd, stack_frame* frame, void* pc)
{
	int n = 0;
	if (pc) {
		write_entry(fd, n++, pc);
		void* addrs[kMaxEntries + 16];
		int count = PLT_backtrace(addrs, kMaxEntries + 16);
		int at = -1;
		for (int i = 0; i < count; ++i)
			if (addrs[i] == pc) {
				at = i;
				break;
			}
		if (at >= 0) {
			for (int i = at + 1; i < count && n < kMaxEntries; ++i)
				write_entry(fd, n++, addrs[i]);
			return;
		}
	}
	if (!frame)
		frame = (stack_frame*)__builtin_frame_address(0);
	walk_frames(fd, frame, n);
}

void UTL_dump_stack(FILE* out, stack_frame* frame, void* pc)
{
	fflush(out);
	if (!frame && !pc)
		frame = (stack_frame*)__builtin_frame_address(0);
	dump_stack_fd(fileno(out), frame, pc);
}

void fatal_signal_handler(int sig, void* siginfo, void* context)
{
	int fd = open("crash_log.txt", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
	if (fd < 0)
		fd = 2;
	char line[512];
	const char* name = sig < 32 ? PLT_signal_name(sig) : nullptr;
	if (sig < 32)
		snprintf(line, sizeof(line), "%s (%s)\n", name ? name : "?", PLT_signal_text(sig) ? PLT_signal_text(sig) : "?");
	else
		snprintf(line, sizeof(line), "An unknown signal %d has been caught.\n", sig);
	put(fd, line);

	int signo, err, code, status;
	uintptr_t fault;
	PLT_siginfo_fields(siginfo, &signo, &err, &code, &status, &fault);
	snprintf(line, sizeof(line), "Sig no: %d, sig err: %d, sig code: %d, status: %d\n", signo, err, code, status);
	put(fd, line);
	snprintf(line, sizeof(line), "Addy: 0x%016lx\n", (unsigned long)fault);
	put(fd, line);

	void *pc, *fp;
	PLT_context_regs(context, &pc, &fp);
	dump_stack_fd(fd, (stack_frame*)fp, pc);
	if (fd != 2)
		close(fd);

	xer << "This application has crashed.  Please send the file crash_log.txt to Quenmark.\n";
	xer.flush();
	abort();
}

void UTL_debug_init()
{
	PLT_ignore_sigpipe();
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
