// The installer's shared globals and the edition constants of this build.
#pragma once

#include <string>

// Edition: the net simulator installer. is_build (the maker-side release
// builder) comes from the compile definition ZNT_IS_BUILD.
extern const int install_type; // 0 simulator over the net, 1 from DVD, 2 to 4 scenery discs
extern const int is_net;
extern const int is_dvd;
extern const int is_build;

extern std::string dest_dir_path; // installation folder, ends in '/'
extern std::string temp_path;     // system temporary folder, ends in '/'
extern std::string install_name;  // release name from the server list

const int max_servers = 10;
extern std::string server_name[max_servers]; // host of each mirror
extern std::string server_path[max_servers]; // its path + install_name + '/'
extern std::string server_desc[max_servers]; // its description line

extern std::string crnt_file_name; // file last stepped by the streams
extern std::string crnt_file_path;
