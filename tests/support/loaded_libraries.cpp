/*
 * Tells which shared libraries a program names in its dynamic section and which ones the loader
 * really maps during a run, then picks the windowing, sound, graphics and video ones from such a
 * list. The first answer comes from readelf's text, the second from the loader's debug files, so
 * both depend on the wording of those outputs.
 */
#include "support/loaded_libraries.h"

#include "support/temp_dir.h"

#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>

std::vector<std::string> needed_libraries(const std::string& program)
{
	// The C locale keeps readelf's words untranslated. If readelf fails, no line matches and the
	// list is empty.
	test_proc::program_result r = test_proc::run_program({"readelf", "-d", program}, {{"LC_ALL", "C"}});
	std::vector<std::string> out;
	std::istringstream lines(r.output);
	for (std::string line; std::getline(lines, line);) {
		// "(NEEDED) Shared library: [libz.so.1]" yields "libz.so.1". A find that starts at npos
		// returns npos, so lines without the tag pass through harmlessly to the test below.
		size_t at = line.find("(NEEDED)");
		size_t open = line.find('[', at), close = line.find(']', open);
		if (at != std::string::npos && open != std::string::npos && close != std::string::npos)
			out.push_back(line.substr(open + 1, close - open - 1));
	}
	return out;
}

test_proc::program_result run_noting_libraries(const std::vector<std::string>& args,
                                               std::map<std::string, std::string> env, const std::string& cwd,
                                               std::vector<std::string>* opened, int timeout_s)
{
	TempDir notes("libraries");
	env["LD_DEBUG"] = "files";
	env["LD_DEBUG_OUTPUT"] = notes.path() + "ld"; // the loader adds ".<pid>"
	test_proc::program_result r = test_proc::run_program(args, env, cwd, timeout_s);
	opened->clear();
	// "  123:\tfile=libz.so.1 [0];  generating link map" for each library mapped; a look
	// for one already there (dlopen's RTLD_NOLOAD) has its "file=" line too, without this.
	for (const auto& entry : std::filesystem::directory_iterator(notes.path())) {
		std::ifstream in(entry.path());
		for (std::string line; std::getline(in, line);) {
			size_t at = line.find("file=");
			size_t end = line.find(" [", at);
			if (at != std::string::npos && end != std::string::npos && line.find("generating link map") != std::string::npos)
				opened->push_back(line.substr(at + 5, end - at - 5));
		}
	}
	return r;
}

std::vector<std::string> window_or_movie_libraries(const std::vector<std::string>& names)
{
	static const char* const kinds[] = {"libSDL", "libX", "libxcb", "libwayland", "libpulse", "libasound",
	                                    "libGL", "libOpenGL", "libEGL", "libdrm", "libgbm", "libav",
	                                    "libsw", "libpostproc", "libvulkan"};
	std::vector<std::string> out;
	for (const std::string& n : names) {
		// Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
		std::string base = n.substr(n.rfind('/') + 1);
		for (const char* k : kinds)
			if (base.compare(0, strlen(k), k) == 0) {
				out.push_back(n);
				break;
			}
	}
	return out;
}
