// The platform shell: start-up, the window and its OpenGL contexts, and the
// services outside the window. Alerts and shut-down live in hl_alert.cpp.
//
//   VIDARU_init             start-up in order, the Log.txt header; its two
//                           halves VIDARU_init_log and VIDARU_init_window
//   VIDARU_set_app_path     the application's folder
//   VIDARU_show_init        the start-up progress screen
//   VIDARU_setres           the main screen's size
//   VIDARU_make_context     window, pixel format, context, default GL state
//   VIDARU_make_context_loader / VIDARU_set_context_loader / VIDARU_nuke_context_loader
//                           worker contexts
//   GetFilePathFromUser, go_to_URL   folder chooser and browser
#include "GenC/hl_init.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Files/io_utils.h"
#include "GenC/hl_above.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_menu.h"
#include "Keys/keys.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/oglp.h"
#include "GenC/hl_mnw.h"
#include "OGL/OGL_ext.h"
#include "OGL/OGL_state.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/tman.h"
#include "Thread/hl_thread.h"
#include "UTL/UTL_cmdline.h"
#include "UTL/UTL_crash.h"
#include "UTL/UTL_mem.h"
#include "hl_types.h"
#include "platform/events.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/gl.h"
#include "platform/launch.h"
#include "platform/log_files.h"
#include "platform/sysinfo.h"
#include "platform/window.h"

float randrat[10000];
float lookup_sin[361];
float lookup_cos[361];
int g_mon_x_res_now = 0;
int g_mon_y_res_now = 0;

static const char* const kSourceFile = "DOvuvod/GenC/hl_init";

//---------------------------------------------------------------------------
// The application's folder and the log header

void VIDARU_set_app_path(std::string* out)
{
	std::string folder;
	g_case_sensitive = 1;
	out->clear();
	if (PLT_app_folder(folder)) {
		// Inside an application bundle, the folder that holds the bundle.
		size_t bundle = folder.rfind("/Contents/MacOS/");
		if (bundle != std::string::npos)
			get_path_with_path(*out, folder.substr(0, bundle));
		else
			*out = folder;
	}
	app_path.clear();
}

std::string VIDARU_cpu_name(unsigned long code)
{
	auto fourcc = [](const char* s) {
		return (unsigned long)((unsigned char)s[0] << 24 | (unsigned char)s[1] << 16 |
		                       (unsigned char)s[2] << 8 | (unsigned char)s[3]);
	};
	struct named {
		unsigned long code;
		const char* name;
	};
	const named table[] = {
		{264, " (G3) "}, {268, " (G4) "}, {272, " (G4/7450) "}, {273, " (G4/7455) "},
		{274, " (G4/7447) "}, {288, " (G3/750FX) "}, {313, " (G5) "}, {316, " (G5/FX) "},
		{fourcc("i486"), " (i486) "}, {fourcc("i586"), " (Pentium) "},
		{fourcc("i5pr"), " (Pentium Pro) "}, {fourcc("i5ii"), " (Pentium II) "},
		{fourcc("ixxx"), " (X86) "}, {fourcc("i5iv"), " (Pentium 4) "},
	};
	code &= 0xFFFFFFFFul;
	for (const named& n : table)
		if (n.code == code) return n.name;
	char c[4];
	bool printable = true;
	for (int i = 0; i < 4; ++i) {
		c[i] = char((code >> (24 - 8 * i)) & 0xFF);
		if (c[i] < 32 || c[i] > 126) printable = false;
	}
	if (printable) return " (" + std::string(c, 4) + ") ";
	if ((code >> 24) == 'i') return " (unknown intel) ";
	return " (unknown PowerPC) ";
}

// A number of the header, "?" when the system could not tell.
static std::string known(long v)
{
	return v < 0 ? "?" : std::to_string(v);
}

void VIDARU_write_log_header()
{
	xer << "log.txt for " << build_name[0] << " " << "Installer " << release_number
	    << " compiled on " << __DATE__ << " " << __TIME__ << "\n\n";
	xer << "This log file is generated automatically by Quenmark applications and contains diagnostics about your graphics hardware, installation, and any error conditions.\n";
	xer << "If you need to contact tech support or file a bug, please send us this file. NOTE: this file is rewritten every time you start ANY of your Orvalen applications.\n\n";

	int major, minor, patch;
	PLT_os_version(&major, &minor, &patch);
	xer << "Linux " << known(major) << "." << known(minor) << "." << known(patch) << "\n";

	uint32_t type = 0;
	bool have_type = PLT_cpu_type(&type);
	xer << "CPU type: " << (have_type ? std::to_string(type) : "?")
	    << VIDARU_cpu_name(have_type ? type : 0) << "CPU speed (mhz): " << known(PLT_cpu_mhz())
	    << " " << "Bus speed (mhz): " << known(PLT_bus_mhz()) << " " << "RAM (MB): "
	    << known(PLT_ram_mb()) << "\n";

	xer << "\nOrvalen folder:'" << str_escaped(app_path) << "', case sensitive=" << g_case_sensitive << "\n\n";
	xer.flush();
}

//---------------------------------------------------------------------------
// Start-up

// Where the run's logs go: beside the program, or the user's own state
// folder when the program's folder could lead them into someone else's
// hands. Said on standard error unless they go beside the program.
static void place_logs(const std::string& folder)
{
	static const std::vector<std::string> names = {"Log.txt", "MemoryLog.txt", "crash_log.txt"};
	const PLT_log_place& p = PLT_choose_log_place(folder, names);
	if (p.beside)
		return;
	std::string here = folder.empty() ? std::string("the program's folder") : str_escaped(folder);
	if (!p.folder.empty())
		fprintf(stderr, "The logs of this run go to %s, not beside the program in %s: %s.\n",
		        str_escaped(p.folder).c_str(), here.c_str(), p.why.c_str());
	else
		fprintf(stderr, "No logs this run: not beside the program in %s (%s), nor in %s (%s).\n", here.c_str(),
		        p.why.c_str(), p.state.empty() ? "a state folder" : str_escaped(p.state).c_str(), p.why_not.c_str());
}

// Log.txt, rewritten at every start.
static void open_log()
{
	xer.adopt(UTL_open_log("Log.txt", true));
	xer.setf(std::ios::fixed, std::ios::floatfield);
}

static void make_tables()
{
	uintptr_t p = reinterpret_cast<uintptr_t>(scratch_array_storage);
	scratch_array = scratch_array_storage + ((16 - (p & 15)) & 15);

	srand(1);
	for (int i = 0; i < 10000; ++i) randrat[i] = float(rand()) * 4.656613e-10f * 0.9999f + 0.0f;
	// Later random numbers differ between runs.
	unsigned seed = unsigned(std::chrono::duration_cast<std::chrono::microseconds>(
		std::chrono::steady_clock::now().time_since_epoch()).count());
	srand(seed);
	for (unsigned i = 0; i < seed % 1000; ++i) rand();

	for (int i = 0; i <= 360; ++i) {
		float x = float(i) * degtorad;
		lookup_sin[i] = sinf(x);
		lookup_cos[i] = cosf(x);
	}
}

void VIDARU_sample_interface_colours()
{
	struct sample {
		int slot, x, y;
	};
	static const sample samples[] = {
		{34, 319, 155}, {35, 319, 147}, {36, 319, 139}, {37, 319, 131}, {38, 319, 123},
		{40, 319, 115}, {41, 319, 107}, {42, 319, 99},  {43, 319, 91},  {45, 319, 83},
		{46, 319, 75},  {47, 319, 67},  {44, 395, 115},
	};
	for (const sample& s : samples) {
		const unsigned char* px = scratch_array + (s.y * 512 + s.x) * 4;
		colr.assign(s.slot, px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f);
	}
	colr.assign(39, (colr.rgb[35][0] + colr.rgb[38][0]) * 0.5f, (colr.rgb[35][1] + colr.rgb[38][1]) * 0.5f,
	            (colr.rgb[35][2] + colr.rgb[38][2]) * 0.5f);
}

// Quit signals, crash handler, the logs' place (the application's folder
// when it can hold them safely), Log.txt and its header, tables, command
// line and the application's settings.
// enter_app_folder: that folder becomes the current one (app_path stays
// empty either way).
static void start_log(int argc, const char** argv, bool enter_app_folder)
{
	// Before Log.txt exists: from then on SIGINT, SIGTERM and SIGHUP ask to quit.
	PLT_catch_quit_signals();
	UTL_debug_init();
	PLT_flush_events();

	std::string folder;
	VIDARU_set_app_path(&folder);
	place_logs(folder);
	if (enter_app_folder && !folder.empty() && zfs.chdir(folder.c_str()) != 0) {
		// Paths then resolve against the folder the program was started in.
	}
	open_log();
	make_tables();
	VIDARU_write_log_header();

	cmdline.init_unix(argc, argv);
	if (APP_read_settings) APP_read_settings();
}

void VIDARU_init(int argc, const char** argv)
{
	start_log(argc, argv, true);
	VIDARU_init_window();
}

void VIDARU_init_log(int argc, const char** argv)
{
	start_log(argc, argv, false);
}

// Without a window the program cannot run. A library that could not be
// loaded is said as such: the words about the monitor, memory and video
// memory would send the user after the wrong thing.
static void no_graphics_alert()
{
	const std::string why = PLT_window_why();
	if (!why.empty()) {
		xer << "No window: " << str_escaped(why) << ".\n";
		xer.flush();
	}
	if (PLT_window_library_missing())
		__VIDARU_alert(0, "I could not set up the graphics for Zenthra!", "No window: " + why + ".",
		               "Zenthra needs the SDL 2 and OpenGL libraries of your system to open its window.",
		               "Install them with your system's package manager, then start Zenthra again.", t_exit,
		               kSourceFile, 1358);
	else
			__VIDARU_alert(0, "I could not set up the graphics for Zenthra! I hope your monitor is at 1024x768 or higher! It must be!",
		               "You do not meet the system requirements or you do not have OpenGL drivers or you entered a bad resolution in Zenthra!",
		               "You need at least 256 meg of RAM, 16 meg of VRAM, and OpenGl drivers for your 3-D accelerator card!",
		               "If you reset the resolution, you can try launching Zenthra again, since I am resetting Zenthra to default resolution now.",
		               t_exit, kSourceFile, 1358);
}

void VIDARU_init_window()
{
	THREAD_init();

	mnw.x_res_req = 1024;
	mnw.y_res_req = 768;
	mnw.tex_res_level = 5;
	mnw.col_res_req = 32;
	mnw.alias_req = 0;
	mnw.lang = 0;

	VIDARU_setres(1);
	if (!VIDARU_make_context(0))
		no_graphics_alert();
	OGL_pix_specs(0);
	glExt.init_extensions();
	THREAD_make_workers();
	if (APP_load_pictures) APP_load_pictures();
	VIDARU_sample_interface_colours();
	VIDARU_clear_menus(1);
	VIDARU_startwind(wind_none);
	OGL_pix_specs(0);
	ogl_inited = 1;

	if (mnw.lang < 0) {
		mnw.lang = 0;
		__VIDARU_alert(-1, "-", "-", "-", "-", t_language, kSourceFile, 1432);
	}
	VIDARU_setupforlang();
	VIDARU_show_init("Will init plugins.", nullptr);
	VIDARU_show_init("Starting application.", nullptr);
}

void VIDARU_setupforlang()
{
	static const char* const folders[] = {"text/english/", "text/french/", "text/german/", "text/italian/",
	                                      "text/spanish/", "text/portugese/", "text/korean/"};
	std::string folder;
	if (mnw.lang >= 0 && mnw.lang <= 6) folder = folders[mnw.lang];
	(void)folder;  // no language texts are read by this program
}

void VIDARU_show_init(const std::string& message, const float* fraction)
{
	int& counter = mnw_frame.init_steps;
	if (!plot_init_lights) return;
	float f;
	if (fraction) {
		f = *fraction;
	} else {
		f = counter / 100.0f;
		++counter;
	}
	if (!(f >= 0.02f)) f = 0.02f;  // also a missing number
	if (f > 1.0f) f = 1.0f;

	// The drawing calls add the dialog offset: take it off to land in window pixels.
	float x0 = mnw.layout_off_x - mnw.wind_off_x, y0 = -mnw.wind_off_y;
	OGL_plot_back_col();
	BTN_frame2(15, x0 + 10, y0 + 31, 320, 200, "");
	OGL_string(49, x0 + 22, y0 + 210, app_site_name(), 300, charset_UI_diff_space, 0);
	BTN_frame1(4, x0 + 512, y0 + 15, 1008, 0);
	float filled = f * 1008;
	BTN_frame1(5, x0 + 8 + filled * 0.5f, y0 + 15, filled, 0);
	OGL_string(61, x0 + 22, y0 + 60, message, 300, charset_UI_diff_space, 0);
	OGL_sbuff();
}

//---------------------------------------------------------------------------
// The window and its OpenGL contexts

void VIDARU_setres(int set)
{
	static int remembered = 0;
	static int start_depth = 0, start_change = 0;
	mnw.wind_px_dx = mnw.x_res_req;
	mnw.wind_px_dy = mnw.y_res_req;
	mnw.wind_bits = mnw.col_res_req;

	if (set) PLT_video_init();
	int width, height, depth;
	PLT_main_screen(&width, &height, &depth);
	g_mon_x_res_now = width;
	g_mon_y_res_now = height;
	if (mnw.windowed) {
		mnw.x_res_req = mnw.wind_px_dx = width - 40;
		mnw.y_res_req = mnw.wind_px_dy = height - 60;
	}
	int change = (width < 1024 || height < 768) ? 1 : mnw.set_res;
	if (!remembered) {
		remembered = 1;
		start_depth = depth;
		start_change = change;
	}
	// The display's depth is left as the desktop has it: X11 does not let a
	// client change it. What was asked is remembered for the log only.
	(void)start_depth;
	(void)start_change;
}

// Multisample counts of the pixel-format levels 0 to 4.
static const int kSamples[5] = {0, 2, 4, 8, 16};
static PLT_pixel_format pixel_format;

static void log_pixel_format()
{
	struct line {
		const char* label;
		PLT_gl_attr attr;
	};
	static const line lines[] = {
		{"AGL_DOUBLEBUFFER : ", plt_double}, {"AGL_RED_SIZE     : ", plt_red},
		{"AGL_GREEN_SIZE   : ", plt_green},  {"AGL_BLUE_SIZE    : ", plt_blue},
		{"AGL_ALPHA_SIZE   : ", plt_alpha},  {"AGL_DEPTH_SIZE   : ", plt_depth},
	};
	xer << "AGL_RGBA         : " << 1 << "\n";  // every visual asked for is RGBA
	for (const line& l : lines) {
		int v;
		if (PLT_gl_attribute(l.attr, &v)) xer << l.label << v << "\n";
	}
	uint64_t vram = PLT_video_memory();
	if (vram) xer << "VRAM             : " << vram << "\n";
	xer.flush();
}

// The fixed OpenGL state every frame starts from.
static void default_gl_state()
{
	GLfloat black[4] = {0, 0, 0, 0};
	glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glAlphaFunc(GL_GREATER, 0);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glDepthFunc(GL_LEQUAL);
	glFogi(GL_FOG_MODE, GL_LINEAR);
	glHint(GL_FOG_HINT, GL_NICEST);
	glFrontFace(GL_CW);
	glEnable(GL_CULL_FACE);
	glCullFace(GL_BACK);
	glShadeModel(GL_SMOOTH);
	glEnable(GL_DITHER);
	glDisable(GL_COLOR_LOGIC_OP);
	glDisable(GL_STENCIL_TEST);
	glDisable(GL_TEXTURE_1D);
	glDisable(GL_NORMALIZE);
	glDisable(GL_SCISSOR_TEST);
	glEnable(GL_COLOR_MATERIAL);
	glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
	if (mnw.alias_got > 0)
		glEnable(GL_MULTISAMPLE_ARB);
	else
		glDisable(GL_MULTISAMPLE_ARB);
	glDepthMask(GL_FALSE);
}

int VIDARU_make_context(int which)
{
	if (which != 0) return 0;  // no second window in this program
	int w = mnw.wind_px_dx, h = mnw.wind_px_dy;
	int windowed = w + 20 < g_mon_x_res_now && h + 20 < g_mon_y_res_now;

	// Mesa's counterpart of the multithreaded engine is asked for before the first window,
	// when its driver reads its options; the result is logged with the context's lines.
	const bool threaded = cmdline.has_option("--use_threaded_ogl");
	const int threaded_got = threaded ? PLT_threaded_gl() : 0;

	// On X11 the visual comes with the window: format and window are one step.
	PLT_window win = nullptr;
	for (int level = 4; level >= 0 && !win; --level) {
		if (level > 0 && !(mnw.alias_req > level - 1)) continue;
		win = PLT_create_gl_window(build_name[0].c_str(), 0, windowed ? 40 : 0, w, h, !windowed,
		                           kSamples[level], &pixel_format);
		if (win) mnw.alias_got = level;
	}
	if (!win) return 0;
	mnw.wind_ref[0] = win;
	mnw.pix_fmt = &pixel_format;

	PLT_gl_context ctx = PLT_create_gl_context(win);
	if (!ctx) return 0;
	mnw.agl_ctx[0] = ctx;
	log_pixel_format();
	if (threaded) {
		xer << "Enabling threaded OGL - got " << threaded_got << "\n";
		xer.flush();
	}

	int err = glExt.init_entry_points();
	if (err)
		__VIDARU_alert(0, "Could not open OpenGL framework", "", "Error=" + std::to_string(double(err)), "",
		               t_exit, kSourceFile, 580);

	// A software renderer is all a machine without a 3-D card has: say so and go on.
	std::string renderer;
	if (PLT_software_renderer(&renderer)) {
		xer << "Software OpenGL renderer: " << str_escaped(renderer) << "\n";
		xer.flush();
	}
	default_gl_state();
	OGL_setstate(fog_fals, 0, lit_fals, al_none, deR_fals, deW_fals);
	tman.reset_bind();
	return 1;
}

void VIDARU_nuke_context(int which)
{
	if (which != 0 || !mnw.wind_ref[0]) return;
	PLT_make_current(mnw.wind_ref[0], nullptr);
	PLT_delete_context(mnw.agl_ctx[0]);
	PLT_destroy_window(mnw.wind_ref[0]);
	mnw.agl_ctx[0] = nullptr;
	mnw.wind_ref[0] = nullptr;
}

void* VIDARU_make_context_loader()
{
	if (!mnw.pix_fmt || !mnw.wind_ref[0] || !mnw.agl_ctx[0]) return nullptr;
	return PLT_create_shared_context(mnw.wind_ref[0], mnw.agl_ctx[0]);
}

int VIDARU_set_context_loader(void* ctx)
{
	// X11 wants a drawable with every context: workers use the main window.
	return ctx && mnw.wind_ref[0] ? PLT_make_current(mnw.wind_ref[0], ctx) : 0;
}

void VIDARU_nuke_context_loader(void* ctx)
{
	if (!ctx) return;
	PLT_make_current(nullptr, nullptr);  // the window may be gone already
	PLT_delete_context(ctx);
}

//---------------------------------------------------------------------------
// Outside the window

int GetFilePathFromUser(int mode, const char* message, const char* action_label, int pref_key,
                        const char* default_path, char* out_path)
{
	// The desktop's chooser has no label for its button and remembers no
	// place by key.
	(void)action_label;
	(void)pref_key;
	if (mode < 0 || mode > 2) return 0;
	std::string start;
	if (mode == 1) {
		// Save: propose the current name inside the start folder.
		if (default_path && dir_exists(default_path)) start = default_path;
		if (!start.empty() && start.back() != '/') start += '/';
		start += out_path;
	} else if (default_path && dir_exists(default_path)) {
		start = default_path;
		if (start.back() != '/') start += '/';
	}
	return PLT_choose_path(mode, message ? message : "", start.empty() ? nullptr : start.c_str(),
	                       out_path, 500);
}

void go_to_URL(std::string url)
{
	if (url.size() > 499)
		__VIDARU_alert(0, "String too long!", url, "", "", t_exit, "DOvuvod/GenH/hl_string", 136);
	PLT_open_url(url.c_str());  // nothing is reported when no browser starts
}

uint16_t* EndianFlipShort(uint16_t* v)
{
	*v = uint16_t((*v >> 8) | (*v << 8));
	return v;
}

uint32_t EndianFlipLong(uint32_t* v)
{
	uint32_t x = *v;
	*v = (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24);
	return *v;
}
