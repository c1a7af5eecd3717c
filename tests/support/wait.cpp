#include "support/wait.h"

#include <thread>

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds patience,
	std::chrono::microseconds every)
{
	auto until = std::chrono::steady_clock::now() + patience;
	for (;;) {
		if (pred()) return true;
		if (std::chrono::steady_clock::now() >= until) return pred();
		std::this_thread::sleep_for(every);
	}
}
