// Crash handler and debug symbols: a fatal signal appends the signal and a
// symbolised stack trace to "crash_log.txt", notes it in Log.txt and aborts.
#ifndef UTL_CRASH_H
#define UTL_CRASH_H

#include <cstdint>
#include <cstdio>

// One link of the frame-pointer chain as it lies on the stack.
struct stack_frame {
	stack_frame*	caller;
	void*			return_address;
};

struct symbol_info {
	char		image[1024];
	uintptr_t	image_base;
	char		symbol[1024];
	uintptr_t	symbol_addr;
	char		file[1024];
	int			line;
};

void	UTL_debug_init();
void	fatal_signal_handler(int sig, void* siginfo, void* context);
void	UTL_dump_stack(FILE* out, stack_frame* frame, void* pc);
void	print_symbol(FILE* out, void* addr);
void	UTL_get_debug_symbol(void* addr, symbol_info* info);
int		UTL_valid_memory(const void* addr, size_t len, int want_read, int want_write);
void	dump_hex(FILE* out, const void* addr, int len);

#endif
