// Alerts: the single way the framework tells the user about a problem.
#include "GenC/hl_init.h"

#include <cstdio>
#include <cstdlib>

#include "GenC/hl_globals.h"

VIDARU_alert_hook_fn VIDARU_alert_hook = nullptr;

void __VIDARU_alert(int /*return_window*/, std::string s1, std::string s2, std::string s3,
                    std::string s4, int type, const char* source_file, int source_line)
{
	if (VIDARU_alert_hook) {
		VIDARU_alert_hook(s1, s2, s3, s4, type, source_file, source_line);
		return;
	}
	std::string where = std::string("(") + source_file + " line " + std::to_string(source_line) + ")";
	if (xer.is_open()) {
		xer << "\n" << s1 << "\n" << s2 << "\n" << s3 << "\n" << s4 << "\n" << where << "\n";
		xer.flush();
	}
	fprintf(stderr, "%s\n%s\n%s\n%s\n%s\n", s1.c_str(), s2.c_str(), s3.c_str(), s4.c_str(),
	        where.c_str());
	if (type == t_exit) {
		app_done = 1;
		exit(1);
	}
}
