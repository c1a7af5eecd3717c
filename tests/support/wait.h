// Waiting for a state instead of for the clock.
#pragma once

#include <chrono>
#include <functional>

// Checks pred every `every` until it holds or patience has passed; whether it held.
// The patience is generous: it only bounds a test that is failing. A costly
// check (a screenshot) asks less often.
bool wait_until(const std::function<bool()>& pred,
	std::chrono::milliseconds patience = std::chrono::seconds(60),
	std::chrono::microseconds every = std::chrono::milliseconds(5));
