// tools/run.sh on a machine without a display: it makes the demo release,
// serves it on 127.0.0.1, clicks one install through in its own Xvfb, saves
// the screen and stops everything it started.
#include "support/file_text.h"
#include "support/forked.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct script_result {
	int status = -1;
	bool timed_out = false;
	std::string output;
};

// Runs a script in a process group of its own with extra environment (an
// empty value removes the variable), so that a run that hangs is ended
// together with every server it started.
script_result run_script(const std::string& script, const std::map<std::string, std::string>& env,
                         const std::string& cwd, const std::string& out_file, int timeout_s)
{
	script_result r;
	pid_t pid = fork_tied();
	if (pid == 0) {
		setpgid(0, 0);
		for (const auto& kv : env) {
			if (kv.second.empty())
				unsetenv(kv.first.c_str());
			else
				setenv(kv.first.c_str(), kv.second.c_str(), 1);
		}
		// The programs it starts write MemoryLog.txt into the working folder: the test's own.
		if (chdir(cwd.c_str()) != 0)
			_exit(126);
		int in = open("/dev/null", O_RDONLY);
		int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (in < 0 || out < 0)
			_exit(126);
		dup2(in, STDIN_FILENO);
		dup2(out, STDOUT_FILENO);
		dup2(out, STDERR_FILENO);
		execlp("bash", "bash", script.c_str(), (char*)nullptr);
		_exit(127);
	}
	if (pid < 0)
		return r;
	setpgid(pid, pid);
	// An exception or a failed check leaves with the script's whole group stopped.
	struct group_stopper {
		pid_t group;
		~group_stopper() { kill(-group, SIGKILL); }
	} stopper{pid};
	ChildGuard running(pid);
	int status = 0;
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
	while (waitpid(pid, &status, WNOHANG) == 0) {
		if (std::chrono::steady_clock::now() > until) {
			r.timed_out = true;
			kill(-pid, SIGTERM); // the script's trap stops its servers
			std::this_thread::sleep_for(std::chrono::seconds(5));
			kill(-pid, SIGKILL);
			status = running.wait();
			break;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	r.output = read_file_text(out_file);
	return r;
}

// Every regular file below root: relative path -> bytes.
std::map<std::string, std::string> files_below(const std::string& root)
{
	std::map<std::string, std::string> files;
	std::error_code ec;
	for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
	     it.increment(ec))
		if (it->is_regular_file())
			files[fs::relative(it->path(), root).string()] = read_file_text(it->path().string());
	return files;
}

unsigned be32(const std::string& s, size_t at)
{
	unsigned v = 0;
	for (size_t i = 0; i < 4; ++i)
		v = v << 8 | (unsigned char)s[at + i];
	return v;
}

} // namespace

// A demo folder of its own, removed afterwards.
class RunScriptWithoutDisplay : public ::testing::Test {
protected:
	TempDir folder{"demo_test"};
	std::string demo = folder.path().substr(0, folder.path().size() - 1);  // the scripts add "/name"
};

TEST_F(RunScriptWithoutDisplay, InstallsTheDemoReleaseAndSavesTheScreen)
{
	ASSERT_EQ(access(ZNT_BUILD_DIR "/zenthra_builder", X_OK), 0) << "build zenthra_builder first";
	script_result r = run_script(ZNT_SOURCE_DIR "/tools/run.sh",
	                             {{"BUILD_DIR", ZNT_BUILD_DIR},
	                              {"DEMO_DIR", demo},
	                              {"SKIP_BUILD", "1"},
	                              {"HOME", demo + "/home"},
	                              {"DISPLAY", ""},
	                              {"WAYLAND_DISPLAY", ""}},
	                             demo, demo + "/run.out", 150);
	ASSERT_FALSE(r.timed_out) << r.output;
	ASSERT_EQ(r.status, 0) << r.output;

	// The master's shared and Macintosh trees without their platform folder
	// (the installer starts on Macintosh); the shared tree's Linux plug-in
	// stays out.
	std::map<std::string, std::string> want;
	for (const char* platform : {"All", "Macintosh"})
		for (const auto& f : files_below(demo + "/data/master/" + platform))
			want.insert(f);
	ASSERT_EQ(want.erase("Resources/plugins/ZNLM.so"), 1u);

	// One installed folder, which takes the release's name (the server
	// list's BETA line) once the install is complete.
	std::string list = read_file_text(demo + "/data/release/serverlist.txt");
	size_t beta = list.find("\nBETA ");
	ASSERT_NE(beta, std::string::npos) << list;
	std::string release = list.substr(beta + 6, list.find('\n', beta + 1) - beta - 6);
	std::vector<std::string> trees;
	for (const auto& e : fs::directory_iterator(demo + "/installed"))
		trees.push_back(e.path().string());
	ASSERT_EQ(trees.size(), 1u);
	EXPECT_EQ(fs::path(trees[0]).filename().string(), release);
	EXPECT_EQ(files_below(trees[0]), want);
	EXPECT_NE(r.output.find("installed tree: " + trees[0] + "\n"), std::string::npos) << r.output;
	// The programs keep their master mode: they run once installed; data does not.
	const struct {
		std::string path;
		bool runs;
	} modes[] = {
	    {demo + "/data/master/Linux/zenthra-x86_64", true},
	    {trees[0] + "/Zenthra.app/Contents/MacOS/Zenthra", true},
	    {trees[0] + "/Instructions/Manual.txt", false},
	};
	for (const auto& m : modes) {
		struct stat st;
		ASSERT_EQ(stat(m.path.c_str(), &st), 0) << m.path;
		EXPECT_EQ(st.st_mode & 0111, m.runs ? 0111u : 0u) << m.path;
	}

	std::string shot = demo + "/screenshot.png";
	std::string png = read_file_text(shot);
	ASSERT_GE(png.size(), 24u) << r.output;
	EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
	EXPECT_EQ(be32(png, 16), 1024u);
	EXPECT_EQ(be32(png, 20), 768u);
	EXPECT_NE(r.output.find("screenshot: " + shot + "\n"), std::string::npos) << r.output;

	// The installer quit through EXIT, and nginx stopped (it removes its pid file).
	EXPECT_NE(r.output.find("installer quit after EXIT"), std::string::npos) << r.output;
	EXPECT_FALSE(fs::exists(demo + "/run/nginx/nginx.pid"));
}
