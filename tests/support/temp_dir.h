// A fresh folder for one test, under the system's temporary folder unless another parent is
// given, removed with everything in it when the object goes.
#pragma once

#include <string>

class TempDir {
public:
	// tag names the folder (znt_<tag>_XXXXXX), to tell whose it is when one is left behind.
	explicit TempDir(const char* tag = "test", const std::string& under = "");
	~TempDir();
	TempDir(const TempDir&) = delete;
	TempDir& operator=(const TempDir&) = delete;

	// The folder's path, ending in '/'.
	const std::string& path() const { return path_; }
	// Creates a file (and its missing folders) below the folder with the given contents.
	void write(const std::string& rel, const std::string& contents = "") const;
	// Creates a folder (and its missing parents) below the folder.
	void mkdirs(const std::string& rel) const;
	// For a death test's statement, whose new run of the program ends by exit and so skips
	// this object's end: removes the folder, then gives 0 for a result of 0, else 1.
	int removed_after(int result) const;

private:
	std::string path_;
};

// Removes path and all below it, taking in its stride what another row, a
// racer or the program under test removed first; nothing is said of what
// could not go.
void remove_what_is_left(const std::string& path);

// Makes a folder the working folder for as long as the object lives, then goes back: for code
// that writes into the working folder (MemoryLog.txt, Log.txt).
class ScopedWorkingDir {
public:
	explicit ScopedWorkingDir(const std::string& dir);
	~ScopedWorkingDir();
	ScopedWorkingDir(const ScopedWorkingDir&) = delete;
	ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;

private:
	std::string before_;
};
