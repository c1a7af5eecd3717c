// Preferences files: one "key value" record per line after the standard text
// header. pref_class knows the files, the screen-resolution keys and where
// their values live (the application's own keys come from its hooks);
// scan_class is one open file.
#ifndef PREF_H
#define PREF_H

#include <map>
#include <string>

class scan_class {
public:
	// mode 0 reads the whole file into values; mode 1 opens it for writing
	// (through ouf) and writes the header. An empty path names no file:
	// nothing is read or written, and "--pref:" options still count.
	scan_class(const std::string& path, int mode);
	~scan_class();
	scan_class(const scan_class&) = delete;
	scan_class& operator=(const scan_class&) = delete;

	// Transfers one integer key: writes it (mode 1), or reads it from a
	// "--pref:" option or the file (mode 0; returns 1 when a value was found).
	int int_io(int* value, const char* key);
	// The same for a text key; a text is written only when it is not empty.
	// A text holding a control character is neither taken nor written (it
	// would split its record): the option's refusal falls back to the file.
	int str_io(std::string* value, const char* key);

	int									mode;
	std::map<std::string, std::string>	values;

private:
	void read_records(const char* p, const char* end);
	void start_writing(const std::string& c_path);
	bool side_file_is_made() const;
	void finish_writing();

	std::string	final_path;	// written to a side file first, then renamed over this
	std::string	name;		// its last name, in dir
	int			dir = -1;	// the folder that holds it, by handle
	bool		shared = false;	// others may put names there
	std::string	temp_name;	// the side file, in dir
	struct { unsigned long long dev, ino; } made = {0, 0}; // the side file as made
	bool		writing;
};

class pref_class {
public:
	// which 11: the application's preferences (path and fields from its
	// hooks, nothing without them); 10: the screen-resolution
	// preferences. mode 0 reads, 1 writes.
	void	IO_set(int which, int mode);
	int		IO_sta(int, int, const std::string&);
};

extern pref_class pref;

#endif
