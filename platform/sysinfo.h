// Facts about the machine for the log header: kernel release, processor,
// memory.  Each query answers -1 (or false) when the system cannot tell.
#ifndef PLATFORM_SYSINFO_H
#define PLATFORM_SYSINFO_H

#include <cstdint>
#include <string>

// The kernel's first three release numbers ("6.1.0-18-amd64" gives 6, 1, 0);
// a number that cannot be read is -1.
void PLT_os_version(int* major, int* minor, int* patch);
// Same from a release text; exposed for tests.
void PLT_parse_release(const char* release, int* major, int* minor, int* patch);

// The processor type as a four-character code (first character in the most
// significant byte): 'ixxx' for the x86 family, else the first four
// characters of the machine name.  false when it cannot be told.
bool PLT_cpu_type(uint32_t* code);
// Processor clock in MHz from /proc/cpuinfo, -1 when not given.
int PLT_cpu_mhz();
// Front-side bus clock in MHz; Linux does not report it: -1.
int PLT_bus_mhz();
// Physical memory in MB, -1 when unknown.
long PLT_ram_mb();
// Processors online, at least 1.
int PLT_cpu_count();
// Processor time this process has used so far, all its threads, in seconds.
double PLT_process_cpu_seconds();

#endif
