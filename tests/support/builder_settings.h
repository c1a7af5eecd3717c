// The release builder's settings for one build, shared by the builder's tests and its benchmark.
#pragma once

#include <string>

// Builds the first region's release from master into out, comparing against old_listing.
void point_builder_at(const std::string& master, const std::string& out, const std::string& old_listing);
