// Zip archives of one file each: the file with its Unix mode and date, a
// symbolic link as a link, and a resource fork with its Finder information
// as an AppleDouble entry under "__MACOSX".
#pragma once

#include <string>

// Packs the file (or link) src into the new archive dst: 0 or a result code.
int file_to_zip(std::string src, std::string dst);

// An archive's expected file: the entry that must be in it (a file or a
// link), and the MD5 signature its data must have.
struct zip_expect {
	std::string name;
	std::string sig;
};
// The archive lacks the expected entry, or its data do not have the expected
// signature; the old file at that place is left as it was.
const int kErrZipNotExpected = 20015;

// Unpacks every entry of zip below out_dir (ending in '/'): 0 or a result
// code. first_name, when given, receives the first entry's name; rename puts
// every entry at out_dir + *first_name. Nothing may land outside root
// (ending in '/'; empty means out_dir): an archive with an entry name or a
// link target that would leave it fails before anything is written, and no
// entry is written through a symbolic link standing for one of its folders.
// Each file is written under a temporary name and renamed into place only
// when complete (and, for the expected entry, only with the expected
// signature), so a failed entry leaves the old file as it was.
int zip_to_file(std::string zip, std::string out_dir, std::string* first_name, int rename,
                const std::string& root = std::string(), const zip_expect* expect = nullptr);

// True when a folder between root (a prefix of path, ending in '/', itself
// not looked at) and path's own folder is a symbolic link: writing there
// would land wherever the link points.
bool path_has_link_folder(const std::string& root, const std::string& path);
