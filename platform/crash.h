// What the crash handler needs of the system: signal installation, the
// interrupted registers and the images' symbol tables. The calls the
// handler makes (all but those that prepare and install) take no lock and
// do not touch the heap.
#ifndef PLATFORM_CRASH_H
#define PLATFORM_CRASH_H

#include <cstddef>
#include <cstdint>

typedef void (*PLT_sig_handler)(int, void* siginfo, void* context);

// Signals the handler takes; SIGEMT does not exist here (0).
extern const int PLT_SIGILL, PLT_SIGFPE, PLT_SIGBUS, PLT_SIGSEGV, PLT_SIGTRAP, PLT_SIGEMT, PLT_SIGSYS;

// What the report needs found before a crash, where nothing may be
// searched or allocated: called where the handler is installed.
void	PLT_prepare_crash_report();
// SA_SIGINFO handler with an empty mask, run on the thread's signal stack
// where it has one; 0 or the errno of the failure.
int		PLT_install_signal(int sig, PLT_sig_handler h);
// Gives the calling thread a signal stack of its own (once; freed when the
// thread ends), so that a thread whose stack overflowed still runs the
// handler. Every thread the program starts calls it first. 0 or an errno.
int		PLT_give_thread_signal_stack();
// Never returns: a thread that crashes while another writes the report.
[[noreturn]] void PLT_wait_for_ever();
void	PLT_ignore_sigpipe();
// Short name ("SEGV") and description of a signal; NULL when unknown.
const char*	PLT_signal_name(int sig);
const char*	PLT_signal_text(int sig);
// The siginfo fields the crash log prints.
void	PLT_siginfo_fields(void* siginfo, int* signo, int* err, int* code, int* status, uintptr_t* addr);
// Instruction, frame and stack pointer of the interrupted thread.
void	PLT_context_regs(void* context, void** pc, void** fp, void** sp);
// Writes all of p to fd as the crash report does, unless the reader takes
// nothing for some seconds (a full pipe nobody reads): then -1, and every
// later write to fd gives up at once. 0 when all was written.
int		PLT_write_within(int fd, const char* p, size_t n);
// The loaded image holding a: its path and where it is mapped. 0 when no
// image holds it.
int		PLT_image_at(const void* a, char* image, size_t image_len, uintptr_t* base);
// Looks a up in its image's own symbol table (static functions too,
// demangled): the nearest symbol at or below a whose size reaches it; fills
// only what it finds.
void	PLT_image_symbol(const void* a, char* sym, size_t sym_len, uintptr_t* sym_addr);
// Source file and line of each address from the images' line tables (one
// addr2line run per image; one that neither answers nor works for some
// seconds is stopped, and all of them within half a minute); "" and -1
// where unknown. At most PLT_max_trace.
enum { PLT_max_trace = 128, PLT_file_len = 1024 };
void	PLT_source_lines(void* const* addrs, int count, char (*files)[PLT_file_len], int* lines);

#endif
