// Waiting for a state instead of for the clock.
#pragma once

#include <chrono>
#include <functional>

// Checks pred every few milliseconds until it holds or patience has passed; whether it held.
// The patience is generous: it only bounds a test that is failing.
bool wait_until(const std::function<bool()>& pred,
	std::chrono::milliseconds patience = std::chrono::seconds(60));
