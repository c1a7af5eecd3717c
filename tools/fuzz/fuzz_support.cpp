#include "fuzz_support.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"

namespace {

std::string g_scratch;

void throw_on_fatal(const std::string& s1, const std::string&, const std::string&, const std::string&,
                    int type, const char*, int)
{
	if (type == t_exit)
		throw fuzz_fatal_alert(s1);
}

int remove_one(const char* path, const struct stat*, int, struct FTW*)
{
	remove(path);
	return 0;
}

void remove_scratch()
{
	if (!g_scratch.empty())
		fuzz_remove_tree(g_scratch);
}

} // namespace

void fuzz_remove_tree(const std::string& path)
{
	nftw(path.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
}

const std::string& fuzz_setup()
{
	if (!g_scratch.empty())
		return g_scratch;
	const char* tmp = getenv("TMPDIR");
	std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zenthra-fuzz.XXXXXX";
	if (!mkdtemp(&pattern[0]))
		fuzz_finding("cannot make a scratch folder under " + pattern);
	char real[PATH_MAX];
	g_scratch = std::string(realpath(pattern.c_str(), real) ? real : pattern.c_str()) + "/";
	atexit(remove_scratch);
	VIDARU_alert_hook = throw_on_fatal;
	xer.open("/dev/null");
	std::string no_programs = g_scratch + "no-programs";
	mkdir(no_programs.c_str(), 0700);
	setenv("PATH", no_programs.c_str(), 1);
	return g_scratch;
}

void fuzz_finding(const std::string& what)
{
	fprintf(stderr, "FINDING: %s\n", what.c_str());
	fflush(stderr);
	abort();
}
