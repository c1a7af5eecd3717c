// Entry point of the release builder (the edition with is_build set).
//
//   zenthra_builder --master=DIR --old_listing=FILE --out=DIR
#include "Installer-f/make_installer.h"
#include "Installer-f/utils.h"

#include "UTL/UTL_cmdline.h"

#include <cstdio>

namespace {

std::string as_folder(std::string path)
{
	if (!path.empty() && path.back() != '/')
		path += '/';
	return path;
}

} // namespace

int main(int argc, const char** argv)
{
	cmdline.init_unix(argc, argv);
	src_fold = as_folder(cmdline.get_option("--master"));
	old_dir_path = cmdline.get_option("--old_listing");
	dst_fold_base = as_folder(cmdline.get_option("--out"));
	if (!is_build || src_fold.empty() || dst_fold_base.empty() ||
	    (install_type == 0 && old_dir_path.empty())) {
		fprintf(stderr, "usage: %s --master=DIR --old_listing=FILE --out=DIR\n", argv[0]);
		return 2;
	}
	set_master_paths();
	build_install();
	return 0;
}
