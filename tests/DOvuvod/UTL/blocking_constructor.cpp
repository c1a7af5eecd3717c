// A library whose constructor stands still inside dlopen, holding the
// loader's lock: it says so on the descriptor CONSTRUCTOR_READY_FD names,
// then waits on CONSTRUCTOR_HOLD_FD, which nothing ever writes.
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void stand_still_in_dlopen()
{
	const char* ready = getenv("CONSTRUCTOR_READY_FD");
	const char* hold = getenv("CONSTRUCTOR_HOLD_FD");
	if (!ready || !hold)
		return;
	char c = 1;
	if (write(atoi(ready), &c, 1) != 1)
		return;
	while (read(atoi(hold), &c, 1) != 0) {}
}
