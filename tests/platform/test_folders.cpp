// A run's private temporary folder: a start removes what killed runs left there, and only that.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/file_checks.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/xvfb.h"

using namespace test_proc;

namespace {

const std::string k_probe = std::string(ZNT_BUILD_DIR) + "/probe_temp_folder";

// A run that holds its temporary folder (below tmpdir) until it is killed.
class HeldRun {
public:
	explicit HeldRun(const std::string& tmpdir)
	{
		std::string out = log_.path() + "out";
		pid_ = start_program({k_probe, "hold"}, {{"TMPDIR", tmpdir}}, "", out);
		wait_until([&] {
			folder_ = read_file_text(out);
			return !folder_.empty() && folder_.back() == '\n';
		});
		folder_ = folder_.substr(0, folder_.size() > 1 ? folder_.size() - 2 : 0); // no "/\n"
	}
	~HeldRun() { kill_it(); }
	void kill_it()
	{
		if (pid_ > 0 && kill(pid_, SIGKILL) == 0)
			wait_program(pid_, 60);
		pid_ = -1;
	}
	// The folder's name in tmpdir.
	std::string name() const { return folder_.substr(folder_.rfind('/') + 1); }
	const std::string& folder() const { return folder_; }

private:
	TempDir log_{"held_run"};
	pid_t pid_ = -1;
	std::string folder_;
};

// What a case's entry holds: a folder's tree, a file's text.
std::string contents_of(const std::string& path)
{
	return std::filesystem::is_directory(path) ? tree_of(path + "/") : read_file_text(path);
}

// A start of a run with tmpdir as its TMPDIR, to its normal end.
void start_a_run(const std::string& tmpdir)
{
	program_result r = run_program({k_probe}, {{"TMPDIR", tmpdir}});
	ASSERT_EQ(r.status, 0) << r.output;
	ASSERT_EQ(r.output.rfind(tmpdir + "zenthra.", 0), 0u) << r.output;
	EXPECT_FALSE(entry_exists(r.output.substr(0, r.output.size() - 1))) << "its own folder goes at its end";
}

TEST(TempFolder, AStartRemovesTheFoldersOfEndedRunsAndNothingElse)
{
	TempDir tmp("runs"), elsewhere("sentinels");
	const std::string t = tmp.path();
	HeldRun killed(t), running(t), sentinels(elsewhere.path());
	killed.kill_it();
	sentinels.kill_it(); // a killed run's folder, outside
	ASSERT_NE(killed.name(), "");
	ASSERT_NE(running.name(), "");
	auto copy_killed = [&](const char* name) {
		return [&, name] { ASSERT_EQ(run_sh("cp -a " + sh_quote(killed.folder()) + " " + sh_quote(t + name)), 0); };
	};
	const struct {
		std::string name;
		std::function<void()> make;
		bool kept;
	} cases[] = {
	    {killed.name(), [] {}, false},
	    {running.name(), [] {}, true},
	    {"zenthra.linked", [&] { ASSERT_EQ(symlink(sentinels.folder().c_str(), (t + "zenthra.linked").c_str()), 0); }, true},
	    {"zenthra.nolock", [&] { copy_killed("zenthra.nolock")(); ASSERT_EQ(unlink((t + "zenthra.nolock/.lock").c_str()), 0); }, true},
	    {"zenthra.plain1", [&] { ASSERT_TRUE(write_file(t + "zenthra.plain1", "a file")); }, true},
	    {"zenthra.ab12", copy_killed("zenthra.ab12"), true},
	    {"zenthra.abc1234", copy_killed("zenthra.abc1234"), true},
	    {"zenthra.ab-123", copy_killed("zenthra.ab-123"), true},
	    {"Zenthra.abc123", copy_killed("Zenthra.abc123"), true},
	    {"xzenthra.abc123", copy_killed("xzenthra.abc123"), true},
	    {"zenthra.others", [&] {
		     copy_killed("zenthra.others")();
		     if (geteuid() == 0) { // only root can give a folder away
			     ASSERT_EQ(run_sh("chown -R 65534:65534 " + sh_quote(t + "zenthra.others")), 0);
		     }
	     }, geteuid() == 0},
	};
	std::string before[std::size(cases)];
	for (size_t i = 0; i < std::size(cases); ++i) {
		cases[i].make();
		ASSERT_TRUE(entry_exists(t + cases[i].name)) << cases[i].name;
		before[i] = contents_of(t + cases[i].name);
	}
	const std::string sentinel_tree = tree_of(sentinels.folder() + "/");
	ASSERT_NE(sentinel_tree.find("./0.zip"), std::string::npos);

	start_a_run(t);
	for (size_t i = 0; i < std::size(cases); ++i) {
		EXPECT_EQ(entry_exists(t + cases[i].name), cases[i].kept) << cases[i].name;
		if (cases[i].kept) {
			EXPECT_EQ(contents_of(t + cases[i].name), before[i]) << cases[i].name;
		}
	}
	EXPECT_EQ(tree_of(sentinels.folder() + "/"), sentinel_tree);
	EXPECT_EQ(read_file_text(sentinels.folder() + "/0.zip"), "PK part of an archive");

	running.kill_it();
	start_a_run(t);
	EXPECT_FALSE(entry_exists(running.folder())) << "held no longer";
	for (size_t i = 2; i < std::size(cases); ++i)
		EXPECT_EQ(entry_exists(t + cases[i].name), cases[i].kept) << cases[i].name;
}

}  // namespace
