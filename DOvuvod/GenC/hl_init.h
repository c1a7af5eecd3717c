// The platform shell's entry points: alerts and the application's hooks.
#pragma once

#include <string>

// Alert levels (the type argument of __VIDARU_alert).
enum {
	t_language = 0, // language chooser
	t_alert = 1,    // notice: the program goes on
	t_exit = 2      // fatal: logged, finished up without saving, exit status 1
};

// Four message lines, a level, and the caller's framework-relative source
// file (no extension) and line. Returns for levels 0 and 1 only.
void __VIDARU_alert(int return_window, std::string s1, std::string s2, std::string s3,
                    std::string s4, int type, const char* source_file, int source_line);

// When set, every alert goes to this hook instead of being shown, logged or
// ending the program. Tests use it to observe alerts; a hook may throw to stop
// the caller of a fatal alert.
typedef void (*VIDARU_alert_hook_fn)(const std::string& s1, const std::string& s2,
                                     const std::string& s3, const std::string& s4, int type,
                                     const char* source_file, int source_line);
extern VIDARU_alert_hook_fn VIDARU_alert_hook;

// Draws the alert window (995) until the user acknowledges it; set at start
// to the framework's own window.
extern void (*VIDARU_alert_window)(int return_window, const std::string* lines, int type,
                                   const std::string& where);

// Ends a run: with save, writes the preferences (not with "--fps_test") and
// stops the worker threads; then gives back the display and closes Log.txt.
void VIDARU_finishup(int save);

// The application's hooks, defined by the application (and by stand-ins in tests).
void APP_update();
void APP_handlemenu(int item_code);
