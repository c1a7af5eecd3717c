// Alerts and shut-down.
//
//   __VIDARU_alert        the one way the framework tells the user about a
//                         problem: hand-off from other threads, the test-mode
//                         log, the drawn window or the system box, the memory
//                         report, and the end of the program for fatal alerts
//   VIDARU_alert_rows     the alert's lines wrapped and cut to fit its pane
//   VIDARU_alert_window   the drawn alert window (995)
//   VIDARU_nuke_alert     the three-button question (996; no caller)
//   DoUserAlert, ShowProgressMessage, ConfirmMessage
//                         thin wrappers over the system's boxes (no caller)
//   VIDARU_finishup       ends a run in order
//   IBM_turnoff           empty; nothing calls it
#include "GenC/hl_init.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "GenC/hl_mnw.h"
#include "Keys/keys.h"
#include "OGL/OGL_ext.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/pref.h"
#include "OOPS_cpp/qtim.h"
#include "Thread/hl_thread.h"
#include "UTL/UTL_cmdline.h"
#include "UTL/UTL_mem.h"
#include "hl_types.h"
#include "platform/events.h"
#include "platform/folders.h"
#include "platform/gl.h"
#include "platform/sys_alert.h"

VIDARU_alert_hook_fn VIDARU_alert_hook = nullptr;

static const char* kMemDumpNote =
	"This is the dump_mem_stats call from the following code: if(type==t_exit || type == t_alert || recursive_error)";

// The system box takes length-prefixed texts: longer ones cannot be shown.
static const size_t kMaxBoxText = 499;

// An alert's lines often name what came from outside (a file, a server, a
// listed path): each is written escaped, so that it stays one line.
static void log_lines(const std::string* lines, const std::string& where)
{
	for (int i = 0; i < 4; ++i)
		xer << str_escaped(lines[i]) << "\n";
	xer << str_escaped(where) << "\n";
	xer.flush();
}

// Notices, fatal alerts and alerts inside another leave a memory report and
// their lines in Log.txt.
static void report(const std::string* lines, const std::string& where)
{
	dump_mem_stats(kMemDumpNote);
	xer << "\n";
	log_lines(lines, where);
}

// The system box takes length-prefixed texts: a longer one becomes the fatal
// alert "String too long!" with the text as its second line.
static bool fits_system_box(std::string* lines, std::string* where, int* type)
{
	std::string message = lines[0] + " " + lines[1];
	std::string explanation = lines[2] + " " + lines[3];
	if (message.size() <= kMaxBoxText && explanation.size() <= kMaxBoxText)
		return true;
	lines[1] = message.size() > kMaxBoxText ? message : explanation;
	lines[0] = "String too long!";
	lines[2] = lines[3] = "";
	*where = "(DOvuvod/GenH/hl_string line 136)";
	*type = t_exit;
	return false;
}

// The system box, for alerts before the window exists or inside another. The
// lines reach standard error and Log.txt before the box waits for an answer:
// without a display there is no box, and under a bare X server nobody may
// ever answer it.
static void system_alert(std::string* lines, std::string& where, int* type, bool reentered)
{
	bool fits = fits_system_box(lines, &where, type);
	fprintf(stderr, "%s\n%s\n%s\n%s\n%s\n", str_escaped(lines[0]).c_str(), str_escaped(lines[1]).c_str(),
		str_escaped(lines[2]).c_str(), str_escaped(lines[3]).c_str(), str_escaped(where).c_str());
	fflush(stderr);
	if (*type == t_exit || *type == t_alert || reentered)
		report(lines, where);
	if (fits)
		PLT_sys_alert((lines[0] + " " + lines[1]).c_str(), (lines[2] + " " + lines[3]).c_str());
}

// Workers may still run: static destructors must not race them, so the exit
// handlers are skipped, and the run's temporary folder is removed here.
[[noreturn]] static void end_on_fatal()
{
	PLT_remove_temp_folder();
	_Exit(1);
}

// Whatever was being drawn when the alert came is ended, so that the window
// draws on a known state.
static void end_drawing_under_way()
{
	glEnd();
	glEndList();
	for (int i = 0; i < 30; ++i)
		glGetError();
	OGL_nrml_colors();
	if (glExt.glsl_avail && glExt.glUseProgramObjectARB)
		glExt.glUseProgramObjectARB(0);
	if (glExt.framebuf_avail && glExt.glBindFramebufferEXT)
		glExt.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// ---------------------------------------------------------------- layout

namespace {

// Heights of the four lines and of the location line in the dialog; rows of
// one line are 10 units apart, as the font's own wrapping puts them.
const float kLineY[4] = {205, 165, 125, 85};
const float kLocationY = 45;
const float kRowStep = 10;
// Nothing is drawn at or below this height but the location line: the
// button lies beneath the inner pane.
const float kPaneBottom = 35;

void push_row(std::vector<std::string>& rows, std::string row)
{
	while (!row.empty() && row.back() == ' ')
		row.pop_back();
	rows.push_back(row);
}

// The text in rows no wider than width: broken after a blank, '-' or '/'
// where one is, else cut where the row is full; a line end starts a row.
std::vector<std::string> wrap_rows(const std::string& text, float width)
{
	std::vector<std::string> rows;
	std::string row;
	size_t break_at = std::string::npos;  // just after the row's last break
	for (char c : text) {
		if (c == '\n') {
			push_row(rows, row);
			row.clear();
			break_at = std::string::npos;
			continue;
		}
		while (!row.empty() && (float)OGL_text_width(row + c) > width) {
			size_t cut = break_at != std::string::npos && break_at < row.size() ? break_at : row.size();
			push_row(rows, row.substr(0, cut));
			row.erase(0, cut);
			break_at = std::string::npos;
		}
		row += c;
		if (OGL_is_break(c))
			break_at = row.size();
	}
	if (!row.empty())
		push_row(rows, row);
	return rows;
}

// At most max_rows of them; the last one kept ends in "..." when more follow.
void keep_rows(std::vector<std::string>& rows, size_t max_rows, float width)
{
	if (rows.size() <= max_rows)
		return;
	rows.resize(max_rows);
	if (max_rows == 0)
		return;
	std::string& last = rows.back();
	last.resize(OGL_text_fit_head(last, width - (float)OGL_text_width("...")));
	while (!last.empty() && last.back() == ' ')
		last.pop_back();
	last += "...";
}

}  // namespace

std::vector<alert_row> VIDARU_alert_rows(const std::string* lines, int type, const std::string& where,
	float width)
{
	std::vector<alert_row> out;
	const float floor_y = type == t_exit ? kLocationY : kPaneBottom;
	for (int i = 0; i < 4; ++i) {
		if (lines[i].empty())
			continue;
		// Down to the next line that has text, or to the floor.
		float limit = floor_y;
		for (int j = i + 1; j < 4; ++j)
			if (!lines[j].empty()) {
				limit = kLineY[j];
				break;
			}
		std::vector<std::string> rows = wrap_rows(lines[i], width);
		keep_rows(rows, (size_t)((kLineY[i] - limit) / kRowStep), width);
		for (size_t r = 0; r < rows.size(); ++r)
			if (!rows[r].empty())
				out.push_back({kLineY[i] - kRowStep * (float)r, rows[r]});
	}
	if (type == t_exit) {
		std::vector<std::string> rows = wrap_rows(where, width);
		keep_rows(rows, 1, width);
		if (!rows.empty() && !rows[0].empty())
			out.push_back({kLocationY, rows[0]});
	}
	return out;
}

// ---------------------------------------------------------------- the window

// The alert window (995): the lines, or the language choice, and one button;
// the button or Return answers it. A fatal alert leaves with the window still
// up; the others go back to the caller's window and mouse position.
static void draw_alert_window(int return_window, const std::string* lines, int type,
	const std::string& where)
{
	end_drawing_under_way();
	float saved_x = mnw.mouse_x, saved_y = mnw.mouse_y;
	VIDARU_startwind(wind_alert);
	// Laid out once: whatever the text, it stays inside the pane.
	const std::vector<alert_row> rows = VIDARU_alert_rows(lines, type, where, 0.9f * mnw.wind_dx);
	while (mnw.crnt_wind == wind_alert) {
		if (VIDARU_skip_frame())
			continue;
		float w = mnw.wind_dx;
		OGL_plot_back_col();
		BTN_fillwin(1, 21);
		BTN_subwin(0, 13, -1, 35, -1, -1, "", &wx, &wy);
		std::string label = stls.str_table[602];
		if (type == t_language) {
			BTN_is_int(w / 2 - 25, 180, &mnw.lang, 0, "|English");
			BTN_is_int(w / 2 - 25, 160, &mnw.lang, 1, "|French");
			stls.wind_title = "Language/";
			label = "Accept";
		} else {
			for (const alert_row& row : rows)
				OGL_string(43, w / 2, row.y, row.text, 9999, 100, 1);
		}
		if (BTN_action(w / 2, 18, 0, 0, 1, label, "-") || return_hit) {
			return_hit = 0;
			if (type == t_exit)
				return;
			VIDARU_startwind(return_window);
			mnw.mouse_x = saved_x;
			mnw.mouse_y = saved_y;
		}
		if (mnw.crnt_wind == wind_alert)
			VIDARU_event_proc();
	}
}

void (*VIDARU_alert_window)(int return_window, const std::string* lines, int type,
	const std::string& where) = draw_alert_window;

void __VIDARU_alert(int return_window, std::string s1, std::string s2, std::string s3,
	std::string s4, int type, const char* source_file, int source_line)
{
	if (VIDARU_alert_hook) {
		VIDARU_alert_hook(s1, s2, s3, s4, type, source_file, source_line);
		return;
	}
	// Only the main thread shows alerts; a fatal record ends this thread.
	if (THREAD_is_inited() && !THREAD_is_main_thread()) {
		THREAD_send_exception(exce_class(s1, s2, s3, s4, source_file, source_line, type));
		return;
	}
	std::string lines[4] = {s1, s2, s3, s4};
	std::string where = std::string("(") + source_file + " line " + std::to_string(source_line) + ")";

	if (cmdline.has_option("--fps_test")) {
		log_lines(lines, where);
		if (type == t_exit)
			end_on_fatal();
		return;
	}

	static int in_alert = 0;
	int reentered = in_alert;
	in_alert = 1;

	// What led here, and the alert's own lines, are in Log.txt before the
	// alert waits: the user may read the log meanwhile, or end the run.
	xer.flush();
	if (ogl_inited && !reentered) {
		if (type == t_exit || type == t_alert)
			report(lines, where);
		if (!(s1.empty() && s2.empty() && s3.empty() && s4.empty()))
			VIDARU_alert_window(return_window, lines, type, where);
	} else {
		system_alert(lines, where, &type, reentered);
	}

	if (type == t_exit || reentered) {
		VIDARU_finishup(0);
		app_done = 1;
		end_on_fatal();
	}
	in_alert = 0;
}

int DoUserAlert(const char* text)
{
	std::string message(text);
	if (message.size() > 255)
		message.resize(255);
	return PLT_sys_alert(message.c_str(), "");
}

// There is no system progress window here: the text and the fraction go to
// standard error, which is where a user without a display would look.
int ShowProgressMessage(const char* text, float* fraction)
{
	if (fraction && *fraction >= 0.0f)
		fprintf(stderr, "%s (%d/1000)\n", text, (int)(*fraction * 1000.0f));
	else
		fprintf(stderr, "%s\n", text);
	return fflush(stderr);
}

int ConfirmMessage(const char* message, const char* ok_label, const char* cancel_label)
{
	return PLT_confirm_box(message, ok_label, cancel_label);
}

// Three-button question in window 996: 1, 2 or 3 by the button chosen; 3
// also when the window is closed some other way.
int VIDARU_nuke_alert(std::string name, int show_third)
{
	VIDARU_startwind(wind_nuke_alert);
	while (mnw.crnt_wind == wind_nuke_alert) {
		if (VIDARU_skip_frame())
			continue;
		const std::string& first = stls.str_table[607];
		const std::string& second = stls.str_table[608];
		const std::string& third = stls.str_table[609];
		OGL_plot_back_col();
		BTN_fillwin(1, 21);
		OGL_string(43, 20, mnw.wind_dy - 40, stls.str_table[610] + name + " " + stls.str_table[611],
			mnw.wind_dx - 40, 100, 0);
		int answer = 0;
		if (BTN_action(20 + OGL_text_width(first) / 2.0f, 60, 0, 0, 1, first, "-"))
			answer = 1;
		else if (BTN_action(20 + OGL_text_width(second) / 2.0f, 25, 0, 0, 1, second, "-"))
			answer = 2;
		else if (show_third &&
			BTN_action(mnw.wind_dx - OGL_text_width(third) / 2.0f - 20, 25, 0, 0, 1, third, "-"))
			answer = 3;
		if (answer) {
			VIDARU_startwind(wind_main);
			return answer;
		}
		VIDARU_event_proc();
	}
	return 3;
}

void VIDARU_finishup(int save)
{
	if (save) {
		if (!cmdline.has_option("--fps_test")) {
			pref.IO_set(11, 1);
			keys.keys_io(1);
		}
		// A movie still recording is finished, so that its file plays; only the main thread
		// drives the recorder (its own worker must not wait for itself).
		if (!THREAD_is_inited() || THREAD_is_main_thread()) qtim.stop_thread();
		// The workers' contexts share with the main one: stop them first.
		THREAD_shutdown();
	}
	VIDARU_setres(0);
	VIDARU_nuke_context(0);  // no second window is ever made
	xer.close();
	if (xer.is_open())
		xer.setstate(std::ios::failbit);
	// There is no menu bar to give back here.
	PLT_flush_events();
}

// Empty and never called here; kept so that the shell's interface is whole.
void IBM_turnoff() {}
