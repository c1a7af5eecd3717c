#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

TempDir::TempDir()
{
	std::string tmpl = (std::filesystem::temp_directory_path() / "znt_test_XXXXXX").string();
	if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
	path_ = tmpl + "/";
}

TempDir::~TempDir()
{
	std::error_code ec;
	std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& rel, const std::string& contents) const
{
	std::filesystem::path p = path_ + rel;
	std::filesystem::create_directories(p.parent_path());
	std::ofstream(p, std::ios::binary) << contents;
}

void TempDir::mkdirs(const std::string& rel) const
{
	std::filesystem::create_directories(path_ + rel);
}
