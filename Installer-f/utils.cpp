// The installer's shared globals and edition constants.
#include "Installer-f/utils.h"

#include "hl_types.h"

#ifndef ZNT_IS_BUILD
#define ZNT_IS_BUILD 0
#endif

const int install_type = 0;
const int is_net = 1;
const int is_dvd = 0;
const int is_build = ZNT_IS_BUILD;

std::string dest_dir_path;
std::string temp_path;
std::string install_name = no_install_name;

std::string server_name[max_servers];
std::string server_path[max_servers];
std::string server_desc[max_servers];

std::string crnt_file_name;
std::string crnt_file_path;
