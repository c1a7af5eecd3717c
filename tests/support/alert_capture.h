// Records the alerts raised while it lives, instead of showing them or
// ending the program. A fatal alert throws fatal_alert so that its caller
// stops where the real program would have exited.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct captured_alert {
	std::string s1, s2, s3, s4;
	int type;
	std::string file;
	int line;
};

struct fatal_alert : std::runtime_error {
	explicit fatal_alert(const std::string& what) : std::runtime_error(what) {}
};

class AlertCapture {
public:
	explicit AlertCapture(bool throw_on_fatal = true);
	~AlertCapture();
	AlertCapture(const AlertCapture&) = delete;
	AlertCapture& operator=(const AlertCapture&) = delete;

	std::vector<captured_alert> alerts;
	bool throw_on_fatal;
	// Runs for each alert as it is raised, before a fatal one throws: a test can look at what
	// was logged by then, or answer the alert by changing what the caller retries with.
	std::function<void(const captured_alert&)> on_alert;
};

// What a test expects of one captured alert, in the record's order; a field left out is not
// checked.
struct expected_alert {
	std::optional<std::string> s1 = {}, s2 = {}, s3 = {}, s4 = {};
	std::optional<int> type = {};
	std::optional<std::string> file = {};
	std::optional<int> line = {};
};

// Checks each given field of a; a failure names the caller's line.
void expect_alert(const captured_alert& a, const expected_alert& e, const char* file = __builtin_FILE(),
	int line = __builtin_LINE());
