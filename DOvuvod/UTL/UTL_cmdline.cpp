// Command-line options, the usage text and the command listing.
#include "UTL/UTL_cmdline.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "GenC/hl_globals.h"
#include "Keys/cmnd.h"
#include "hl_types.h"

// Turns the program's arguments into a key and value table that the rest of the program can query
// by flag name. init_unix reads an argument array and init_win one flat string; both feed
// add_option, which logs each pair and stores it, and both finish in init_common. That last step
// handles the options that print something and end the process, so it has to run after the whole
// table is filled. Keys keep their leading dashes, and no key is checked against a list of known
// flags.
UTL_cmdline cmdline;

// The parser never consults this text: an option added or renamed elsewhere must be edited here by
// hand. "--cmnds" works although it is not listed.
const char* const UTL_usage_text =
"Usage: Zenthra [options...]\n"
"\n"
"Options take the form --flag or --flag=value.  The OpenGL options work in all of\n"
"the Zenthra family's applications; the frame-rate test is only for the simulator\n"
"itself.  Here is a listof current flags:\n"
"\n"
"--help\n"
"-h\n"
"    Prints this message and quits.\n"
"\n"
"--no_sound\n"
"    Runs without sound, to find out whether sound hardware causes a problem.\n"
"\n"
"OPTIONS TO DISABLE HARDWARE ACCELERATION\n"
"These options keep the simulator from using some features of your graphics\n"
"hardware.  They cost frame rate, but they can work around faults in a video\n"
"driver that would otherwise crash the simulator or draw the screen wrongly.\n"
"--no_vbos\n"
"    Do not use vertex buffer objects (GL_ARB_vertex_buffer_object).\n"
"--no_fbos\n"
"    Do not use framebuffer objects to draw into textures.\n"
"--no_pbos\n"
"    Do not use pixel buffer objects to move images to and from the card.\n"
"--no_sprites\n"
"    Do not use point sprites (GL_ARB_point_sprite) for lights.\n"
"--no_pixel_counters\n"
"    Do not use occlusion queries (GL_ARB_occlusion_query) to count the\n"
"    pixels of the sun and of lights.\n"
"--no_aniso_filtering\n"
"    Do not use anisotropic texture filtering\n"
"    (GL_EXT_texture_filter_anisotropic).\n"
"--no_hw_mipmap\n"
"    Do not let the graphics card build mipmaps (GL_SGIS_generate_mipmap);\n"
"    the mipmaps are made on the processor instead, which takes longer to\n"
"    load textures.\n"
"--no_fshaders\n"
"    Do not use fragment shaders.\n"
"--no_vshaders\n"
"    Do not use vertex shaders.\n"
"--no_glsl\n"
"    Do not use the OpenGL shading language (GLSL).\n"
"--no_threaded_ogl\n"
"    Do not use OpenGL from several threads at once; textures are then loaded\n"
"    on the main thread only.\n"
"\n"
"OPTIONS TO ENABLE INCOMPATIBLE HARDWARE ACCELERATION\n"
"The simulator turns some features off by itself when it finds a video driver\n"
"that is known to have trouble with them.  These options force such a feature\n"
"on anyway.  Use them only to test a new driver: if the driver really has the\n"
"fault, the simulator may draw wrongly or crash.\n"
"--use_vbos\n"
"    Use vertex buffer objects even on drivers known to be faulty.\n"
"--use_sprites\n"
"    Use point sprites even on drivers known to be faulty.\n"
"--use_fshaders\n"
"    Use fragment shaders even on drivers known to be faulty.\n"
"--use_vshaders\n"
"    Use vertex shaders even on drivers known to be faulty.\n"
"--use_glsl\n"
"    Use GLSL even on drivers known to be faulty.\n"
"--force_run\n"
"    Run even when this machine does not meet the minimum requirements of\n"
"    the simulator, for example when the graphics card has fewer than two\n"
"    texture units.  This usually means a crash later on, so only use it if\n"
"    you know what you are doing and do not send us a bug report about what\n"
"    happens afterwards.\n"
"\n"
"FRAMERATE TEST\n"
"--fps_test=n\n"
"    Runs a frame-rate test.  n is a three-digit test number: the first digit\n"
"    picks the camera position, the second the amount of scenery and objects,\n"
"    the third the weather.  The simulator runs for 90 seconds, writes three\n"
"    frame rates to Log.txt and quits.  The preferences file is ignored, so the\n"
"    test runs the same on every machine, and no preferences are saved when it\n"
"    is done.\n"
"    Example: --fps_test=123\n"
"--require_fps=n\n"
"    Only together with --fps_test: instead of the normal test, runs one test\n"
"    of 30 seconds with the flight model paused, then quits.\n"
"    The exit status is 0 when the measured frame rate was above n, and 1\n"
"    when it was not.\n"
"    Useful for automatic testing of graphics hardware and drivers.\n";

// Stores the raw strings; str_escaped is applied only to what goes to the log. An unknown key is
// stored like any other.
void UTL_cmdline::add_option(const std::string& key, const std::string& value)
{
	// A repeated key is only warned about, and the later value wins: "--fps_test=1 --fps_test=2"
	// leaves "2".
	if (options.count(key))
		xer << "WARNING: command line option " << str_escaped(key) << "=" << str_escaped(value)
		    << "included twice.\n";
	options[key] = value;
	xer << "     '" << str_escaped(key);
	if (!value.empty())
		xer << "'='" << str_escaped(value);
	xer << "'\n";
}

int UTL_cmdline::init_unix(int argc, const char** argv)
{
	// Starts at 1 because argv[0] is not an option.
	for (int i = 1; i < argc; ++i) {
		std::string arg = argv[i];
		// Splits at the first '=' only, so a value may hold more of them: "--a=b=c" gives key
		// "--a" and value "b=c".
		size_t eq = arg.find('=');
		if (eq == std::string::npos)
			add_option(arg, "");
		else
			add_option(arg.substr(0, eq), arg.substr(eq + 1));
	}
	return init_common();
}

// Splits on white space with no quoting, so a value ends at its first blank: "--a=b c" gives "--a"
// with "b", then a separate option "c". Every word counts as an option, the first included.
int UTL_cmdline::init_win(const char* line)
{
	const char* p = line;
	while (*p) {
		// The cast is needed because isspace is undefined for negative char values, which bytes
		// above 127 can be.
		while (*p && isspace((unsigned char)*p))
			++p;
		// Trailing blanks end here, before an empty key is built.
		if (!*p)
			break;
		const char* k = p;
		while (*p && !isspace((unsigned char)*p) && *p != '=')
			++p;
		std::string key(k, p), value;
		if (*p == '=') {
			// Steps past the '=' first, so even a lone "=" moves p forward and the outer loop
			// ends.
			const char* v = ++p;
			while (*p && !isspace((unsigned char)*p))
				++p;
			value.assign(v, p);
		}
		// A word that begins with '=' has no key and is dropped with its value.
		if (!key.empty())
			add_option(key, value);
	}
	return init_common();
}

// "--cmnds=all" lists every command with its description; any other value
// lists the steps of the command tree below it.
static void print_commands(const std::string& value)
{
	if (value == "all") {
		// paths and descriptions are parallel: entry i of one belongs to entry i of the other.
		for (size_t i = 0; i < cmnd.paths.size(); ++i)
			printf("%-50s %s\n", cmnd.paths[i].c_str(), cmnd.descriptions[i].c_str());
	} else {
		std::vector<std::string> steps;
		cmnd.get_cmds_in_path(value, steps);
		for (const std::string& s : steps) printf("%s\n", s.c_str());
	}
	fflush(stdout);
}

// Returns only when none of the printing options is present. "--cmnds" is tested first, so it wins
// over help.
int UTL_cmdline::init_common()
{
	if (has_option("--cmnds")) {
		print_commands(get_option("--cmnds"));
		// Pushes out the option lines logged during parsing before the process ends.
		xer.flush();
		exit(0);
	}
	if (has_option("-h") || has_option("--help")) {
		xer.flush();
		puts(UTL_usage_text);
		exit(0);
	}
	return 0;
}

// Looks at the key alone, so "--help=0" still counts as given. The key must match exactly, dashes
// and case included.
int UTL_cmdline::has_option(const char* key) const
{
	return options.count(key) ? 1 : 0;
}

// An absent option and one given without a value both yield an empty string; has_option tells them
// apart.
std::string UTL_cmdline::get_option(const char* key) const
{
	auto it = options.find(key);
	return it == options.end() ? std::string() : it->second;
}
