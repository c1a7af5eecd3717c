// Small file and shell helpers for tests that look at what landed on disk.
#pragma once

#include <string>
#include <system_error>

#include "support/file_text.h"  // reading and writing whole files

// The path of the entry name of the open folder dir (AT_FDCWD: name itself),
// for fakes of the file-system table's calls relative to a folder.
std::string path_at(int dir, const char* name);
// True when something (a link included, not followed) is at path.
bool entry_exists(const std::string& path);
// Runs cmd with /bin/sh; its standard output goes to out when given.
// Returns the exit status (-1 when it could not run).
int run_sh(const std::string& cmd, std::string* out = nullptr);
// Quotes text for /bin/sh.
std::string sh_quote(const std::string& text);
// Everything below dir as find lists it ("./a", "./a/b", ...), sorted, one a line.
std::string tree_of(const std::string& dir);
// levels folders "dddddddd", one in another, below the folder dir, made by
// handles (their path runs past what one path may hold), with the file name
// holding text at the bottom. false when any of it could not be made.
bool make_deep_folders(const std::string& dir, int levels, const char* name, const std::string& text);
// Puts a copy of the program from at to, as a new file: a copy run there
// before may still count as running for a moment after it was reaped, and
// writing over that file then fails with ETXTBSY.
void copy_program(const std::string& from, const std::string& to, std::error_code& ec);
// The MD5 signature text of data.
std::string md5_of_text(const std::string& data);
