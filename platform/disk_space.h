// Free space of the volume that holds a folder.
#pragma once

#include <string>

// Free bytes available to this user on the volume of path, or of its nearest
// existing parent folder when path does not exist yet. 1 on success.
int PLT_free_bytes(const std::string& path, double* bytes);
