// Alerts and shut-down.
//
//   __VIDARU_alert        the one way the framework tells the user about a
//                         problem: hand-off from other threads, the test-mode
//                         log, the drawn window or the system box, the memory
//                         report, and the end of the program for fatal alerts
//   VIDARU_alert_window   the drawn alert window (995)
//   DoUserAlert, ShowProgressMessage, ConfirmMessage
//                         thin wrappers over the system's boxes (no caller)
//   VIDARU_finishup       ends a run in order
#include "GenC/hl_init.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "GenC/hl_globals.h"
#include "Keys/keys.h"
#include "OOPS_cpp/pref.h"
#include "Thread/hl_thread.h"
#include "UTL/UTL_cmdline.h"
#include "UTL/UTL_mem.h"
#include "hl_types.h"
#include "platform/events.h"
#include "platform/sys_alert.h"

VIDARU_alert_hook_fn VIDARU_alert_hook = nullptr;

static const char* kMemDumpNote =
	"This is the dump_mem_stats call from the following code: if(type==t_exit || type == t_alert || recursive_error)";

// The system box takes length-prefixed texts: longer ones cannot be shown.
static const size_t kMaxBoxText = 499;

static void log_lines(const std::string* lines, const std::string& where)
{
	for (int i = 0; i < 4; ++i)
		xer << lines[i] << "\n";
	xer << where << "\n";
	xer.flush();
}

// The system box, its lines also on standard error (without a display the
// box may show nothing); false when a text is too long for the box.
static bool system_alert(const std::string* lines, const std::string& where)
{
	std::string message = lines[0] + " " + lines[1];
	std::string explanation = lines[2] + " " + lines[3];
	if (message.size() > kMaxBoxText || explanation.size() > kMaxBoxText)
		return false;
	fprintf(stderr, "%s\n%s\n%s\n%s\n%s\n", lines[0].c_str(), lines[1].c_str(), lines[2].c_str(),
		lines[3].c_str(), where.c_str());
	fflush(stderr);
	PLT_sys_alert(message.c_str(), explanation.c_str());
	return true;
}

// The drawn alert window needs the widget layer; until it draws, the system
// box stands in for it.
static void draw_alert_window(int /*return_window*/, const std::string* lines, int /*type*/,
	const std::string& where)
{
	system_alert(lines, where);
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
			_Exit(1);
		return;
	}

	static int in_alert = 0;
	int reentered = in_alert;
	in_alert = 1;

	if (ogl_inited && !reentered) {
		if (!(s1.empty() && s2.empty() && s3.empty() && s4.empty()))
			VIDARU_alert_window(return_window, lines, type, where);
	} else if (!system_alert(lines, where)) {
		std::string text = (lines[0] + " " + lines[1]).size() > kMaxBoxText
			? lines[0] + " " + lines[1] : lines[2] + " " + lines[3];
		lines[0] = "String too long!";
		lines[1] = text;
		lines[2] = lines[3] = "";
		where = "(DOvuvod/GenH/hl_string line 136)";
		type = t_exit;
	}

	if (type == t_exit || type == t_alert || reentered) {
		dump_mem_stats(kMemDumpNote);
		xer << "\n";
		log_lines(lines, where);
	}
	if (type == t_exit || reentered) {
		VIDARU_finishup(0);
		app_done = 1;
		// Workers may still run: static destructors must not race them.
		_Exit(1);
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

void VIDARU_finishup(int save)
{
	if (save) {
		if (!cmdline.has_option("--fps_test")) {
			pref.IO_set(11, 1);
			keys.keys_io(1);
		}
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
