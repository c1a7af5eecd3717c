// The command table and the plane focus.
#include "Keys/cmnd.h"

#include <cstdlib>
#include <set>

const default_command_row default_commands[] = {
	{"cmnd_nothing", "sim/operation/none", "Do nothing at all!", 3, 0, 0},
};
const int default_command_count = int(sizeof(default_commands) / sizeof(default_commands[0]));

namespace {
int fp = 0;  // the plane focus

// Frees the columns at exit, as the table's owner always did.
void free_cmnd_columns()
{
	std::vector<std::string>().swap(cmnd.names);
	std::vector<std::string>().swap(cmnd.paths);
	std::vector<std::string>().swap(cmnd.descriptions);
	std::vector<int>().swap(cmnd.kinds);
}
}  // namespace

cmnd_class::cmnd_class()
	: names(default_command_count), paths(default_command_count),
	  descriptions(default_command_count), kinds(default_command_count)
{
	for (int i = 0; i < default_command_count; ++i) {
		names[i] = default_commands[i].name;
		paths[i] = default_commands[i].path;
		descriptions[i] = default_commands[i].description;
		kinds[i] = default_commands[i].kind;
	}
}

cmnd_class cmnd;
static const int cmnd_exit_registered = atexit(free_cmnd_columns);

int cmnd_class::get_cmnd_by_name(const std::string& path) const
{
	for (size_t i = 0; i < paths.size(); ++i)
		if (paths[i] == path) return int(i);
	return 0;
}

void cmnd_class::get_cmds_in_path(const std::string& prefix, std::vector<std::string>& out) const
{
	out.clear();
	std::set<std::string> steps;
	const size_t n = prefix.size();
	for (const std::string& p : paths) {
		if (p.size() <= n || p.compare(0, n, prefix) != 0) continue;
		size_t slash = p.find('/', n);
		steps.insert(slash == std::string::npos ? p.substr(n) : p.substr(n, slash - n + 1));
	}
	out.assign(steps.begin(), steps.end());
}

int cmnd_class::add_cmd(const std::string& path, const std::string& description)
{
	names.push_back("DYNAMIC");
	paths.push_back(path);
	descriptions.push_back(description);
	kinds.push_back(2);
	return int(paths.size()) - 1;
}

void (*cmnd_exec_hook)(cmnd_exec what, int command) = nullptr;

namespace {
void tell_exec(cmnd_exec what, int command)
{
	if (cmnd_exec_hook) cmnd_exec_hook(what, command);
}
}  // namespace

void cmnd_class::press_one(int command) { tell_exec(cmnd_press_one, command); }
void cmnd_class::release_one(int command) { tell_exec(cmnd_release_one, command); }
void cmnd_class::press_always(int command) { tell_exec(cmnd_press_always, command); }
void cmnd_class::single_press(int command) { tell_exec(cmnd_single_press, command); }

int get_plane_focus() { return fp; }
void set_plane_focus(int plane) { fp = plane; }
