// What the memory report asks of the system: process and machine figures
// from /proc, and the map of the process's address space.
#ifndef PLATFORM_MEM_REPORT_H
#define PLATFORM_MEM_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

// Region permissions, as the crash handler and the report test them.
enum { PLT_vm_read = 1, PLT_vm_write = 2, PLT_vm_exec = 4 };

// Share modes, numbered as the report names them (1 copy-on-write ... 7).
enum { PLT_sm_cow = 1, PLT_sm_private = 2, PLT_sm_empty = 3, PLT_sm_shared = 4 };

struct PLT_vm_region {
	uint64_t	start;
	uint64_t	size;
	int			prot;			// PLT_vm_read | PLT_vm_write | PLT_vm_exec
	int			ref_count;		// not known on this system: 0
	uint64_t	private_bytes;	// resident, this process only
	uint64_t	shared_bytes;	// resident, shared with others
	uint8_t		share_mode;
};

// Virtual and resident size of this process, in bytes.
void		PLT_task_sizes(uint64_t* vsize, uint64_t* rsize);
uint64_t	PLT_page_size();
// Machine-wide page counts (pages of PLT_page_size bytes).
void		PLT_host_pages(uint64_t* free_pages, uint64_t* active, uint64_t* inactive, uint64_t* wired);
// Swap in bytes.
void		PLT_swap_usage(uint64_t* total, uint64_t* avail, uint64_t* used);
// Every region of the address space in address order, with resident figures.
void		PLT_vm_regions(std::vector<PLT_vm_region>& out);
// The first region at or above addr: start, end and permissions only.
// Allocates nothing, so the crash handler may call it. 1 when found.
int			PLT_vm_region_at(uint64_t addr, uint64_t* start, uint64_t* end, int* prot);

#endif
