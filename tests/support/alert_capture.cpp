/*
 * Puts alerts raised through VIDARU_alert_hook into the living AlertCapture and compares them with
 * a test's expectations. The hook finds its capture through one static pointer, which any
 * capture's end clears, so captures must not overlap.
 */
#include "support/alert_capture.h"

#include "GenC/hl_init.h"

#include <gtest/gtest.h>

static AlertCapture* g_capture = nullptr;

static void capture_hook(const std::string& s1, const std::string& s2, const std::string& s3,
                         const std::string& s4, int type, const char* file, int line)
{
	// A null file becomes "", since a std::string cannot be built from null.
	g_capture->alerts.push_back({s1, s2, s3, s4, type, file ? file : "", line});
	if (g_capture->on_alert) g_capture->on_alert(g_capture->alerts.back());
	if (type == t_exit && g_capture->throw_on_fatal) throw fatal_alert(s1);
}

AlertCapture::AlertCapture(bool throw_fatal) : throw_on_fatal(throw_fatal)
{
	// Set before the hook, which dereferences it unchecked.
	g_capture = this;
	VIDARU_alert_hook = capture_hook;
}

AlertCapture::~AlertCapture()
{
	VIDARU_alert_hook = nullptr;
	g_capture = nullptr;
}

namespace {

template <class T>
void expect_field(const char* name, const T& got, const std::optional<T>& want)
{
	// An expected "" or 0 is still compared; only an unset optional skips.
	if (want) {
		EXPECT_EQ(got, *want) << name;
	}
}

}  // namespace

void expect_alert(const captured_alert& a, const expected_alert& e, const char* file, int line)
{
	::testing::ScopedTrace trace(file, line, "expect_alert");
	expect_field("s1", a.s1, e.s1);
	expect_field("s2", a.s2, e.s2);
	expect_field("s3", a.s3, e.s3);
	expect_field("s4", a.s4, e.s4);
	expect_field("type", a.type, e.type);
	expect_field("file", a.file, e.file);
	expect_field("line", a.line, e.line);
}
