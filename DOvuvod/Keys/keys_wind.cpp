// The key-binding window: the list of bindings on the left, the selected
// binding's command in the middle, the command tree's groups and commands on
// the right. Draws into whatever dialog is current.
#include <algorithm>

#include "Files/io_utils.h"
#include "GenC/hl_globals.h"
#include "Keys/cmnd.h"
#include "Keys/keys.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/oglp.h"

namespace {

const int kRows = 34;  // bindings shown at once

std::string binding_label(const key_binding& b)
{
	std::string s = "-";  // one line
	if (b.flags & 7) s += keys_class::flag_to_str(b.flags) + " ";
	return s + keys_class::vkey_to_str(b.vkey);
}

// An index outside the command list gives an empty path, so a binding with no known command draws
// blank text instead of reading out of bounds.
std::string command_path(int command)
{
	return command >= 0 && command < int(cmnd.paths.size()) ? cmnd.paths[command] : std::string();
}

// The folder part of a path: up to and including its last '/', a final '/' not counting.
std::string folder_of(const std::string& path)
{
	std::string folder;
	get_path_with_path(folder, path);
	return folder;
}

}  // namespace

void keys_class::keys_wind()
{
	// The selected row and the scroll position are references to wind_change and wind_cen, so they
	// last from one call to the next.
	int& k_change = wind_change;
	int& k_cen = wind_cen;
	const float y1 = 30, y2 = 686;

	const float x0 = wx1;
	BTN_subwin(34, 16, 10, 10, 380, -1, "", &wx1, &wy1);
	wx1 += 20;
	BTN_subwin(34, 13, wx1, 10, 184, 270, "", &wx2, &wy1);
	BTN_subwin(34, 15, wx1, wy1, 184, 100, "", &wx2, &wy1);
	BTN_subwin(34, 13, wx1, wy1, 184, -1, "", nullptr, nullptr);
	BTN_subwin(34, 13, wx2, 10, -1, -1, "", &wx3, &wy1);

	// The list may have become shorter since the selection was stored. -1 means nothing is
	// selected.
	if (k_change >= int(bindings.size())) k_change = -1;
	if (k_change >= 0) {
		const int c = bindings[k_change].command;
		OGL_string(47, x0 + 10, 370, command_path(c), 174, 100, 0);
		if (c >= 0 && c < int(cmnd.descriptions.size()))
			OGL_string(47, x0 + 10, 340, cmnd.descriptions[c], 174, 100, 0);
	}
	OGL_string(43, x0 + 92, 260,
		"Select the key you'd like to program from the list on the left of this screen and hit any key you "
		"like! Then select the group above and the item at right to assign some funtion to that keypress!",
		164, 100, 1);

	if (BTN_action(x0 + 92, 30, 0, 0, 1, "Add New Key Assignment", "-")) {
		bindings.push_back({0, 0, cmnd.get_cmnd_by_name("sim/operation/none"), 0});
		// Scrolls to the end so the new row is visible: with 40 bindings the first row shown
		// becomes 6.
		if (int(bindings.size()) > kRows) k_cen = int(bindings.size()) - kRows;
	}
	const int count = int(bindings.size());
	BTN_vert_slider(0, wx1 - 15, y1, y2, 0, count - kRows, &k_cen);
	// With fewer than 34 bindings the slider's upper limit is negative (10 bindings give -24), so
	// the position is forced back to 0 before it is used as an index.
	k_cen = std::clamp(k_cen, 0, std::max(0, count - kRows));

	for (int j = 0; j < kRows && k_cen + j < count; ++j) {
		const int i = k_cen + j;
		const float y = 689.0f - 20 * j;
		if (BTN_action(88, y, 140, i == k_change, 1, binding_label(bindings[i]), "-"))
			k_change = k_change == i ? -1 : i;
		OGL_string(45, 164, 685.0f - 20 * j, command_path(bindings[i].command), 9999, 100, 0);
		// Only the selected row takes a key press. The click test comes first, so a row selected
		// in this pass can already receive the key.
		if (i != k_change || !mnw.key_event) continue;
		bindings[i].vkey = last_key;
		bindings[i].flags = last_flags;
		// One key with one set of modifiers runs at most one command.
		for (int o = 0; o < count; ++o)
			if (o != i && bindings[o].vkey == last_key && bindings[o].flags == last_flags)
				bindings[o].vkey = bindings[o].flags = 0;
	}
	if (k_change < 0) return;

	// Taken only after the push_back above, which may move the vector's storage and would
	// invalidate an earlier reference.
	key_binding& sel = bindings[k_change];
	const std::string path = command_path(sel.command);
	std::string group = folder_of(path);
	// For "sim/operation/none" the group is "sim/operation/" and the parent is "sim/", so the
	// first list shows the group's siblings.
	const std::string parent = folder_of(group);
	bool group_changed = false;

	std::vector<std::string> steps;
	cmnd.get_cmds_in_path(parent, steps);
	for (size_t k = 0; k < steps.size(); ++k) {
		int ticked = parent + steps[k] == group ? 1 : 0;
		if (BTN_bool(wx1 + 18, 685.0f - 15 * k, &ticked, "|" + steps[k], 1)) {
			group = parent + steps[k];
			group_changed = true;
		}
	}
	cmnd.get_cmds_in_path(group, steps);
	float x = wx2 + 18, y = 685;
	for (size_t k = 0; k < steps.size(); ++k) {
		int ticked = group + steps[k] == path ? 1 : 0;
		// Choosing a group assigns its first command at once. The group is worked out from
		// sel.command on every call, so without this the choice would be forgotten on the next
		// one.
		if (BTN_bool(x, y, &ticked, "|-" + steps[k], 1) || (group_changed && k == 0))
			sel.command = cmnd.get_cmnd_by_name(group + steps[k]);
		y -= 15;
		// A column holds 45 entries, from y 685 down to 25, before the list continues 148 further
		// right.
		if (y < 20) {
			x += 148;
			y = 685;
		}
	}
}
