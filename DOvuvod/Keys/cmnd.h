// The command table: named commands with a slash path and a description, one
// global instance `cmnd`. Key bindings refer to a command by its index.
#ifndef CMND_H
#define CMND_H

#include <string>
#include <vector>

// One row of the built-in command list.
struct default_command_row {
	const char* name;
	const char* path;
	const char* description;
	int kind;          // 3 built in, 2 added at run time
	int default_key;   // virtual key of the default binding, 0 none
	int default_flags; // its modifier bits
};

extern const default_command_row default_commands[];
extern const int default_command_count;

class cmnd_class {
public:
	cmnd_class();

	// Index of the first command whose path equals path; 0 (do nothing) when none does.
	int get_cmnd_by_name(const std::string& path) const;
	// The next steps of the command tree below prefix, each once, in byte order.
	void get_cmds_in_path(const std::string& prefix, std::vector<std::string>& out) const;
	// Appends a command added at run time; returns its index.
	int add_cmd(const std::string& path, const std::string& description);

	// Execution hooks: commands do nothing in this program beyond telling
	// cmnd_exec_hook, where a build that gives commands behaviour plugs in.
	void press_one(int command);
	void release_one(int command);
	void press_always(int command);
	void single_press(int command);

	std::vector<std::string> names;
	std::vector<std::string> paths;
	std::vector<std::string> descriptions;
	std::vector<int> kinds;
};

extern cmnd_class cmnd;

// What an execution hook was called for.
enum cmnd_exec { cmnd_press_one, cmnd_release_one, cmnd_press_always, cmnd_single_press };
// Told of every execution of a command; none by default.
extern void (*cmnd_exec_hook)(cmnd_exec what, int command);

int get_plane_focus();
void set_plane_focus(int plane);

#endif
