// tools/run.sh on a machine without a display: it makes the demo release,
// serves it on 127.0.0.1, clicks one install through in its own Xvfb, saves
// the screen and stops everything it started.
#include "support/file_text.h"
#include "support/forked.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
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

// The script's status as a shell gives it: its exit code, or 128 + signal.
int shell_status(int status)
{
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Starts bash on script in a process group of its own (its id returned),
// with extra environment (an empty value removes the variable).
pid_t start_script(const std::string& script, const std::map<std::string, std::string>& env,
                   const std::string& cwd, const std::string& out_file)
{
	pid_t pid = fork();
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
	if (pid > 0)
		setpgid(pid, pid);
	return pid;
}

// Ends a script's group as a hang is ended: TERM, for its trap to stop its
// servers, then KILL for whatever is left.
void end_group(pid_t group)
{
	kill(-group, SIGTERM);
	std::this_thread::sleep_for(std::chrono::seconds(5));
	kill(-group, SIGKILL);
}

// Runs a script in a process group of its own, so that a run that hangs is
// ended together with every server it started. A watcher stands between
// this process and the script: the servers are the script's children, which
// no tie to this process reaches, so the watcher ends the group when this
// process ends, however it ends (its end of a pipe then closes). The watcher
// gives the script's group id first, then ends with the script's status.
script_result run_script(const std::string& script, const std::map<std::string, std::string>& env,
                         const std::string& cwd, const std::string& out_file, int timeout_s)
{
	script_result r;
	int alive[2], told[2];
	if (pipe2(alive, O_CLOEXEC) != 0)
		return r;
	if (pipe2(told, O_CLOEXEC) != 0) {
		close(alive[0]), close(alive[1]);
		return r;
	}
	const pid_t watcher = fork_tied();
	if (watcher == 0) {
		prctl(PR_SET_PDEATHSIG, 0); // it outlives this process to end the group, then goes
		close(alive[1]), close(told[0]);
		const pid_t group = start_script(script, env, cwd, out_file);
		if (group < 0 || write(told[1], &group, sizeof group) != sizeof group)
			_exit(125);
		for (;;) {
			int status = 0;
			if (waitpid(group, &status, WNOHANG) == group)
				_exit(shell_status(status));
			struct pollfd gone = {alive[0], POLLIN, 0};
			if (poll(&gone, 1, 50) > 0) {
				end_group(group);
				_exit(125);
			}
		}
	}
	close(alive[0]), close(told[1]);
	pid_t group = -1;
	const bool started = watcher > 0 && read(told[0], &group, sizeof group) == sizeof group;
	close(told[0]);
	// An exception or a failed check leaves with the script's whole group stopped.
	ChildGuard watching(watcher);
	struct group_stopper {
		pid_t group, pipe_end;
		~group_stopper()
		{
			if (group > 0)
				kill(-group, SIGKILL);
			close(pipe_end);
		}
	} stopper{started ? group : -1, alive[1]};
	if (!started)
		return r;
	int status = 0;
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
	while (waitpid(watcher, &status, WNOHANG) == 0) {
		if (std::chrono::steady_clock::now() > until) {
			r.timed_out = true;
			end_group(group);
			status = watching.wait();
			break;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	r.status = shell_status(status);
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
