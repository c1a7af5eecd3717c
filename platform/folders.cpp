// The standard folders of this system.
#include "platform/folders.h"
#include "platform/fs.h"

#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

std::string with_slash(std::string p)
{
	if (p.empty() || p.back() != '/')
		p += '/';
	return p;
}

std::string home_folder()
{
	const char* h = getenv("HOME");
	if (!h || *h != '/') {
		struct passwd* pw = getpwuid(getuid());
		h = pw ? pw->pw_dir : nullptr;
	}
	return h && *h == '/' ? with_slash(h) : std::string();
}

// The folder exists (or was made, parents included) and is a folder.
bool ensure_folder(const std::string& path)
{
	for (size_t p = 1; p <= path.size(); ++p) {
		if (p < path.size() && path[p] != '/')
			continue;
		std::string part = path.substr(0, p);
		if (zfs.mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
			return false;
	}
	struct stat st;
	return zfs.stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool from_env_or_home(const char* var, const char* below_home, std::string& path)
{
	const char* v = getenv(var);
	std::string p = v && *v == '/' ? with_slash(v) : std::string();
	if (p.empty()) {
		std::string home = home_folder();
		if (home.empty())
			return false;
		p = home + below_home;
	}
	if (!ensure_folder(p))
		return false;
	path = p;
	return true;
}

std::string g_temp_folder;

int remove_entry(const char* p, const struct stat*, int, struct FTW*)
{
	return remove(p);
}

void remove_temp_folder()
{
	if (!g_temp_folder.empty())
		nftw(g_temp_folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

bool PLT_app_folder(std::string& path)
{
	char buf[PATH_MAX];
	ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
	if (n <= 0)
		return false;
	std::string exe(buf, (size_t)n);
	size_t k = exe.rfind('/');
	if (k == std::string::npos)
		return false;
	path = exe.substr(0, k + 1);
	return true;
}

bool PLT_desktop_folder(std::string& path)
{
	return from_env_or_home("XDG_DESKTOP_DIR", "Desktop/", path);
}

bool PLT_apps_folder(std::string& path)
{
	std::string home = home_folder();
	if (home.empty() || !ensure_folder(home + "Applications/"))
		return false;
	path = home + "Applications/";
	return true;
}

bool PLT_temp_folder(std::string& path)
{
	if (g_temp_folder.empty()) {
		const char* t = getenv("TMPDIR");
		std::string tmpl = (t && *t == '/' ? with_slash(t) : std::string("/tmp/")) + "zenthra.XXXXXX";
		if (!mkdtemp(&tmpl[0])) // mode 0700: nobody else reads or plants files here
			return false;
		g_temp_folder = tmpl + "/";
		atexit(remove_temp_folder);
	}
	path = g_temp_folder;
	return true;
}

bool PLT_prefs_folder(std::string& path)
{
	return from_env_or_home("XDG_CONFIG_HOME", ".config/", path);
}
