// Names of the one-degree scenery tile files.
#pragma once

#include <string>

// out becomes the 19-character name of the tile whose south-west corner is at
// (lat, lon) whole degrees, filed under its ten-degree folder:
// "+40-130/+47-123.dsf".
void return_latlon_str_dsf(int lat, int lon, std::string* out);
