/*
 * Makes and removes the tests' temporary folders, and switches the working folder for a scope.
 * Removal goes through remove_what_is_left(), from the destructor and from removed_after() alike,
 * so a second removal finds nothing and does no harm.
 */
#include "support/temp_dir.h"

#include "support/file_text.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

TempDir::TempDir(const char* tag, const std::string& under)
{
	std::filesystem::path parent = under.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(under);
	std::string tmpl = (parent / ("znt_" + std::string(tag) + "_XXXXXX")).string();
	// mkdtemp replaces the X's inside tmpl itself, so tmpl holds the real name afterwards.
	if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
	path_ = tmpl + "/";
}

void remove_what_is_left(const std::string& path)
{
	// The walk stops at the first entry that went meanwhile: walk again
	// while that is why it stopped.
	for (int tries = 0; tries < 16; ++tries) {
		std::error_code ec;
		std::filesystem::remove_all(path, ec);
		// Success ends the loop here too, as does an error that another walk would not cure, such
		// as a refused permission.
		if (ec != std::errc::no_such_file_or_directory)
			return;
	}
}

TempDir::~TempDir()
{
	remove_what_is_left(path_);
}

int TempDir::removed_after(int result) const
{
	remove_what_is_left(path_);
	return result == 0 ? 0 : 1;
}

void TempDir::write(const std::string& rel, const std::string& contents) const
{
	std::filesystem::path p = path_ + rel;
	std::filesystem::create_directories(p.parent_path());
	write_file(p.string(), contents);
}

void TempDir::mkdirs(const std::string& rel) const
{
	std::filesystem::create_directories(path_ + rel);
}

ScopedWorkingDir::ScopedWorkingDir(const std::string& dir) : before_(std::filesystem::current_path().string())
{
	std::filesystem::current_path(dir);
}

ScopedWorkingDir::~ScopedWorkingDir()
{
	// With an error code the call does not throw, which would end the program from a destructor;
	// before_ may be gone by now.
	std::error_code ec;
	std::filesystem::current_path(before_, ec);
}
