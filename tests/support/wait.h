// Waiting for a state instead of for the clock.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Checks pred every `every` until it holds or patience has passed; whether it held.
// The patience is generous: it only bounds a test that is failing. A costly
// check (a screenshot) asks less often.
bool wait_until(const std::function<bool()>& pred,
	std::chrono::milliseconds patience = std::chrono::seconds(60),
	std::chrono::microseconds every = std::chrono::milliseconds(5));

// The non-empty lines of a log that a server appends to once a request is
// over, read again until ready(lines) holds or a minute has passed; the
// lines as they are then.
std::vector<std::string> log_lines_until(const std::string& path,
	const std::function<bool(const std::vector<std::string>&)>& ready);
