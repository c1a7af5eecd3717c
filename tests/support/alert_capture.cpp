#include "support/alert_capture.h"

#include "GenC/hl_init.h"

static AlertCapture* g_capture = nullptr;

static void capture_hook(const std::string& s1, const std::string& s2, const std::string& s3,
                         const std::string& s4, int type, const char* file, int line)
{
	g_capture->alerts.push_back({s1, s2, s3, s4, type, file ? file : "", line});
	if (g_capture->on_alert) g_capture->on_alert(g_capture->alerts.back());
	if (type == t_exit && g_capture->throw_on_fatal) throw fatal_alert(s1);
}

AlertCapture::AlertCapture(bool throw_fatal) : throw_on_fatal(throw_fatal)
{
	g_capture = this;
	VIDARU_alert_hook = capture_hook;
}

AlertCapture::~AlertCapture()
{
	VIDARU_alert_hook = nullptr;
	g_capture = nullptr;
}
