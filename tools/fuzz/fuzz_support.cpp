#include "fuzz_support.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

void throw_on_fatal(const std::string& s1, const std::string&, const std::string&, const std::string&,
                    int type, const char*, int)
{
	if (type == t_exit)
		throw fuzz_fatal_alert(s1);
}

} // namespace

void fuzz_remove_tree(const std::string& path)
{
	std::error_code ec;
	std::filesystem::remove_all(path, ec); // links are removed, never followed
}

const std::string& fuzz_setup()
{
	static TempDir scratch("fuzz"); // removed at exit
	static std::string path;
	if (!path.empty())
		return path;
	path = real_path_of(scratch.path()) + "/";
	VIDARU_alert_hook = throw_on_fatal;
	xer.open("/dev/null");
	std::string no_programs = path + "no-programs";
	mkdir(no_programs.c_str(), 0700);
	setenv("PATH", no_programs.c_str(), 1);
	return path;
}

void fuzz_write(const std::string& path, const uint8_t* data, size_t size)
{
	write_file(path, std::string(reinterpret_cast<const char*>(data), size));
}

void fuzz_finding(const std::string& what)
{
	fprintf(stderr, "FINDING: %s\n", what.c_str());
	fflush(stderr);
	abort();
}
