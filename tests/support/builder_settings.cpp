#include "support/builder_settings.h"

#include "Installer-f/make_installer.h"
#include "hl_types.h"

void point_builder_at(const std::string& master, const std::string& out, const std::string& old_listing)
{
	src_fold = master;
	dst_fold_base = out;
	dst_folder = out; // as a build sets it: the walk alone reads it too
	old_dir_path = old_listing;
	reg = 0;
	sim_name = build_name[0];
	set_master_paths();
}
