// The command line as a table of options: "--key" or "--key=value".
#ifndef UTL_CMDLINE_H
#define UTL_CMDLINE_H

#include <map>
#include <string>

class UTL_cmdline {
public:
	// Parses argv[1..]; handles "--cmnds", "-h" and "--help" (which print
	// and end the program with status 0); else returns 0.
	int			init_unix(int argc, const char** argv);
	int			init_win(const char* line);
	int			init_common();

	int			has_option(const char* key) const;
	std::string	get_option(const char* key) const;

	std::map<std::string, std::string>	options;

private:
	void		add_option(const std::string& key, const std::string& value);
};

extern UTL_cmdline cmdline;

// The usage text printed by "--help" and "-h".
extern const char* const UTL_usage_text;

#endif
