// Free space of the volume that holds a folder, and whether the folder can
// be written.
#pragma once

#include <string>

// Free bytes available to this user on the volume of path, or of its nearest
// existing parent folder when path does not exist yet. 1 on success.
int PLT_free_bytes(const std::string& path, double* bytes);

// 0 when this user can write into the folder path, or, when it does not
// exist yet, create it in its nearest existing parent; else why not, as an
// errno value (EROFS, EACCES, ENOTDIR where a file stands in the way...).
int PLT_folder_write_error(const std::string& path);
