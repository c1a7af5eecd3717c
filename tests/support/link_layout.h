// Links as a second local user meets them: a sticky folder open to all (as
// /tmp), another user's and the user's own links there, each to a folder of
// the user's. Root makes the layout (only root gives entries away) and the
// checks run as the user, uid 65534; the other user is 65533.
#pragma once

#include "support/temp_dir.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace link_layout {

const uid_t k_user = 65534, k_other = 65533;

// One link to the user's folder docs/, and whether the kernel's
// protected_symlinks rule lets the user follow it.
struct link_row {
	const char* what;
	std::string link;     // below the layout's base, no final '/'
	bool followed;
	std::string refused;  // below the base: the link the reason names, when refused
	std::string holder;   // below the base: the folder that holds it, with its '/'
};

class Layout {
public:
	// Needs root: the caller skips the test otherwise.
	Layout();
	const std::string& base() const { return base_.path(); }
	// The user's own folder every link leads to, with its '/'.
	std::string docs() const { return base() + "docs/"; }
	// The rows, from another user's link in the sticky shared folder on.
	static const std::vector<link_row>& rows();
	// What a refused row's reason says.
	std::string why_refused(const link_row& r) const;
	// Folders in the sticky shared folder: the other user's, open to all
	// (shared/squat), and the user's own (shared/ours); shared/mine-to-squat
	// is the user's link to the first.
	std::string squat() const { return base() + "shared/squat/"; }
	std::string ours() const { return base() + "shared/ours/"; }
	// What the reason says of a folder of the other user's at path (with
	// its '/') in the shared folder.
	std::string why_squatted(const std::string& path) const;
	// An ended run's folder of the user's in docs/ (a lock and a note),
	// made anew; its tree.
	std::string leave_ended_run() const;

private:
	TempDir base_{"links"};
};

// A folder or a link made by root and given to owner.
void put_folder(const std::string& path, uid_t owner, mode_t mode);
void put_link(const std::string& target, const std::string& path, uid_t owner);
// A folder's owner as the reasons name it.
std::string owner_named(uid_t uid);

// fn's text, run in a child of this process as uid (and gid) as: the child
// ends with _exit, so nothing of the test runs twice.
std::string as_user(uid_t as, const std::function<std::string()>& fn);

// Groups as the user database of as_user_with_groups names them, besides
// the system's: one the user shares with another account (by its member
// list), one that is the user's alone, and one that is another account's
// primary group (the user not in it).
const gid_t k_shared_group = 65532, k_own_group = 65531, k_primary_group = 65530;
// A folder or a link's group given to gid (root does it).
void put_group(const std::string& path, gid_t gid);
// As as_user, in a mount namespace of the child's own whose /etc/group and
// /etc/passwd add the groups above to the system's (and the account
// "zmate", uid 65529, whose primary group is k_primary_group and who shares
// k_shared_group). "no namespace: ..." when the system cannot give one.
std::string as_user_with_groups(uid_t as, const std::function<std::string()>& fn);

} // namespace link_layout
