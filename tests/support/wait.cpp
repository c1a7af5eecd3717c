/*
 * Both functions poll on the steady clock, so a change of the system time neither shortens nor
 * stretches a wait.
 */
#include "support/wait.h"

#include "support/file_text.h"

#include <sstream>
#include <thread>

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds patience,
	std::chrono::microseconds every)
{
	auto until = std::chrono::steady_clock::now() + patience;
	for (;;) {
		if (pred()) return true;
		// Checked once more at the deadline, since pred may have come true after the check above.
		if (std::chrono::steady_clock::now() >= until) return pred();
		std::this_thread::sleep_for(every);
	}
}

std::vector<std::string> log_lines_until(const std::string& path,
	const std::function<bool(const std::vector<std::string>&)>& ready)
{
	std::vector<std::string> lines;
	wait_until([&] {
		// Each check rereads the whole file, so lines starts afresh.
		lines.clear();
		std::istringstream in(read_file_text(path));
		std::string line;
		while (std::getline(in, line))
			if (!line.empty()) lines.push_back(line);
		return ready(lines);
	}, std::chrono::seconds(60), std::chrono::milliseconds(20));
	return lines;
}
