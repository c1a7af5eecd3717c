// A run's private temporary folder: a start removes what killed runs left there, and only that.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "support/file_checks.h"
#include "support/forked.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/xvfb.h"

using namespace test_proc;

namespace {

const std::string k_probe = std::string(ZNT_BUILD_DIR) + "/probe_temp_folder";

// A run that holds its temporary folder (below tmpdir) until it is killed,
// or, started with {"own", N, FIFO}, until it is let end through FIFO.
class HeldRun {
public:
	explicit HeldRun(const std::string& tmpdir, const std::vector<std::string>& how = {"hold"})
	{
		std::string out = log_.path() + "out";
		std::vector<std::string> args = {k_probe};
		args.insert(args.end(), how.begin(), how.end());
		pid_ = start_program(args, {{"TMPDIR", tmpdir}}, "", out);
		wait_until([&] {
			folder_ = read_file_text(out);
			return !folder_.empty() && folder_.back() == '\n';
		});
		folder_ = folder_.substr(0, folder_.size() > 1 ? folder_.size() - 2 : 0); // no "/\n"
	}
	~HeldRun() { kill_it(); }
	// Lets a run started with {"own", N, fifo} end, as it ends once fifo is
	// opened and closed: its exit status.
	int let_end(const std::string& fifo)
	{
		int go = open(fifo.c_str(), O_WRONLY);
		if (go < 0)
			return -1; // killed at the end
		close(go);
		int status = wait_program(pid_, 60);
		pid_ = -1;
		return status;
	}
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

// What a killed run leaves: its folder with files and its lock, held by nobody.
void leave_ended_run(const std::string& folder, size_t files = 1)
{
	ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
	for (size_t i = 0; i < files; ++i)
		ASSERT_TRUE(write_file(folder + "/f" + std::to_string(i), "a piece"));
	ASSERT_TRUE(write_file(folder + "/.lock", ""));
}

// How many entries of folder have names that start with start.
size_t count_named(const std::string& folder, const std::string& start = "")
{
	size_t n = 0;
	for (const auto& e : std::filesystem::directory_iterator(folder))
		n += e.path().filename().string().rfind(start, 0) == 0;
	return n;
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

// As many ended runs' folders as a start removes.
const size_t k_removals_per_start = 64;

// A start looks at every folder of ours named as a run's and bounds only its
// removals: however many folders cannot be taken (lock-less, live), the
// ended runs' go within a start or two, and nothing else does.
TEST(TempFolder, EndedRunsGoHoweverManyFoldersCannotBeTaken)
{
	const struct {
		size_t lockless, ended;
		size_t left_after[2]; // ended runs' folders after the first and the second start
	} cases[] = {
	    {200, 10, {0, 0}},
	    {200, k_removals_per_start + 6, {6, 0}},
	};
	for (const auto& c : cases) {
		TempDir tmp("runs");
		const std::string t = tmp.path();
		HeldRun live(t);
		// The i-th folder of a kind.
		auto nth = [&](char kind, size_t i) {
			char name[32];
			snprintf(name, sizeof name, "zenthra.%c%05zu", kind, i);
			return t + name;
		};
		auto how_many_stay = [&](char kind, size_t made) {
			size_t n = 0;
			for (size_t i = 0; i < made; ++i)
				n += entry_exists(nth(kind, i));
			return n;
		};
		for (size_t i = 0; i < c.lockless; ++i) {
			ASSERT_EQ(mkdir(nth('n', i).c_str(), 0700), 0);
			ASSERT_TRUE(write_file(nth('n', i) + "/0.zip", "a piece"));
		}
		for (size_t i = 0; i < c.ended; ++i)
			leave_ended_run(nth('e', i));
		for (size_t left : c.left_after) {
			start_a_run(t);
			EXPECT_EQ(how_many_stay('e', c.ended), left) << c.lockless << " and " << c.ended;
			EXPECT_EQ(how_many_stay('n', c.lockless), c.lockless);
		}
		EXPECT_EQ(read_file_text(live.folder() + "/0.zip"), "PK part of an archive");
	}
}

// A start or an exit killed while it removes a run's folder leaves the lock
// there to the last: the next start still takes the folder for an ended run's.
TEST(TempFolder, ARemovalCutShortLeavesAFolderTheNextStartStillTakes)
{
	const size_t files = 40;
	const struct {
		const char* what;
		const char* mode;
		size_t unlinks; // before the kill
	} cases[] = {
	    {"a start removing an ended run's folder, after its first file", "cut", 1},
	    {"a start removing an ended run's folder, after its last file", "cut", files},
	    {"a run's exit, after its first file", "cut-own", 1},
	    {"a run's exit, after its last file", "cut-own", files},
	};
	for (const auto& c : cases) {
		TempDir tmp("runs");
		const std::string t = tmp.path();
		std::string folder = t + "zenthra.cut123";
		if (std::string(c.mode) == "cut")
			leave_ended_run(folder, files);
		program_result r = run_program({k_probe, c.mode, std::to_string(c.unlinks), std::to_string(files)},
		                               {{"TMPDIR", t}});
		ASSERT_EQ(r.status, 128 + SIGKILL) << c.what << "\n" << r.output;
		if (std::string(c.mode) == "cut-own")
			folder = r.output.substr(0, r.output.size() > 1 ? r.output.size() - 2 : 0); // no "/\n"
		ASSERT_TRUE(entry_exists(folder)) << c.what;
		EXPECT_TRUE(entry_exists(folder + "/.lock")) << c.what;
		EXPECT_EQ(count_named(folder), files + 1 - c.unlinks) << c.what;

		start_a_run(t);
		EXPECT_EQ(tree_of(t), "") << c.what;
	}
}

// Another process that swaps each of the folders for a link to outside and
// back, again and again, until it is stopped: what anyone who may rename
// entries where a folder is being removed can do.
class Swapper {
public:
	Swapper(const std::vector<std::string>& folders, const std::string& outside)
	{
		shared_ = static_cast<state*>(
		    mmap(nullptr, sizeof(state), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
		if (shared_ == MAP_FAILED)
			throw std::runtime_error("mmap failed");
		new (shared_) state;
		for (const std::string& f : folders)
			names_.push_back({f, f + ".away"});
		child_.reset(fork_tied());
		if (child_.pid() == 0) {
			while (!shared_->stop.load()) {
				for (const auto& n : names_) {
					if (rename(n[0].c_str(), n[1].c_str()) != 0)
						continue;
					if (symlink(outside.c_str(), n[0].c_str()) == 0) {
						++shared_->swaps;
						sched_yield();
						unlink(n[0].c_str()); // the link, unless the removal took it
					}
					rename(n[1].c_str(), n[0].c_str());
					sched_yield();
				}
			}
			_exit(0);
		}
	}
	~Swapper()
	{
		stop();
		munmap(shared_, sizeof(state));
	}
	// Waits for its first swap.
	bool started() const
	{
		return wait_until([&] { return shared_->swaps.load() > 0; });
	}
	// Stops it, with every folder back at its name; how many swaps it made.
	unsigned long stop()
	{
		shared_->stop = true;
		child_.wait();
		return shared_->swaps.load();
	}

private:
	struct state {
		std::atomic<bool> stop{false};
		std::atomic<unsigned long> swaps{0};
	};
	state* shared_;
	std::vector<std::array<std::string, 2>> names_; // each folder and its name while swapped
	ChildGuard child_;
};

// How many files are below folder.
size_t files_below(const std::string& folder)
{
	size_t n = 0;
	for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
		n += e.is_regular_file();
	return n;
}

// A removal of a run's folder, by a start or at a run's exit, goes on in the
// folder it opened, whatever is renamed meanwhile: a link put in the place
// of the folder or of a folder in it is removed or left, never entered.
TEST(TempFolder, NothingOutsideGoesWhileFoldersAreSwappedForLinksDuringRemovals)
{
	const size_t files = 200, rounds = 8;
	const struct {
		const char* what;
		bool at_exit;
	} cases[] = {
	    {"a start removing an ended run's folder", false},
	    {"a run's exit removing its own folder", true},
	};
	for (const auto& c : cases) {
		TempDir tmp("runs"), outside("outside"), fifo_dir("fifo");
		const std::string t = tmp.path();
		// The names the removal meets, in the top folder and in "sub".
		for (size_t i = 0; i < files; ++i)
			for (const char* in : {"", "sub/"})
				outside.write(in + std::string("f") + std::to_string(i), "not the run's");
		outside.write(".lock");
		const size_t outside_files = files_below(outside.path());
		const std::string fifo = fifo_dir.path() + "go";
		ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
		unsigned long swaps = 0;
		for (size_t round = 0; round < rounds; ++round) {
			std::string folder;
			std::unique_ptr<HeldRun> run;
			if (c.at_exit) {
				run = std::make_unique<HeldRun>(t, std::vector<std::string>{"own", std::to_string(files), fifo});
				folder = run->folder();
				ASSERT_FALSE(folder.empty()) << c.what;
			} else {
				char name[32];
				snprintf(name, sizeof name, "zenthra.sw%04zu", round);
				folder = t + name;
				leave_ended_run(folder, files);
				ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0700), 0);
				for (size_t i = 0; i < files; ++i)
					ASSERT_TRUE(write_file(folder + "/sub/f" + std::to_string(i), "a piece"));
			}
			Swapper swapper({folder, folder + "/sub"}, outside.path());
			ASSERT_TRUE(swapper.started()) << c.what;
			if (c.at_exit) {
				EXPECT_EQ(run->let_end(fifo), 0) << c.what;
			} else {
				start_a_run(t);
			}
			swaps += swapper.stop();
			ASSERT_EQ(files_below(outside.path()), outside_files) << c.what << ", round " << round << ", swaps " << swaps;
		}
	}
}

// A run's exit removes the folder it made and nothing that was put in its
// place: not another folder, nor a link and what it leads to.
TEST(TempFolder, ARunsExitRemovesOnlyTheFolderItMade)
{
	const struct {
		const char* what;
		bool link;
	} cases[] = {
	    {"another folder in its place", false},
	    {"a link to a folder outside in its place", true},
	};
	for (const auto& c : cases) {
		TempDir tmp("runs"), outside("outside"), fifo_dir("fifo");
		outside.write("f0", "not the run's");
		outside.write("sub/f0", "not the run's");
		const std::string fifo = fifo_dir.path() + "go";
		ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
		HeldRun run(tmp.path(), {"own", "1", fifo});
		const std::string folder = run.folder();
		ASSERT_FALSE(folder.empty());
		ASSERT_EQ(rename(folder.c_str(), (tmp.path() + "moved").c_str()), 0);
		if (c.link) {
			ASSERT_EQ(symlink(outside.path().c_str(), folder.c_str()), 0);
		} else {
			ASSERT_EQ(run_sh("cp -a " + sh_quote(outside.path()) + " " + sh_quote(folder)), 0);
		}
		const std::string in_place = tree_of(folder + "/"), moved = tree_of(tmp.path() + "moved/");
		EXPECT_EQ(run.let_end(fifo), 0) << c.what;
		EXPECT_EQ(tree_of(folder + "/"), in_place) << c.what;
		EXPECT_EQ(tree_of(tmp.path() + "moved/"), moved) << c.what;
		EXPECT_EQ(tree_of(outside.path()), "./f0\n./sub\n./sub/f0\n") << c.what;
	}
}

// Who owns what, as a start sees it: root's starts run as nobody.
struct Owners {
	bool root = geteuid() == 0;
	uid_t me = root ? 65534 : geteuid();
	uid_t other = 65533; // a user with no run here
};

void give(const std::string& path, uid_t owner, mode_t mode)
{
	if (owner != geteuid()) {
		ASSERT_EQ(lchown(path.c_str(), owner, owner), 0) << path;
	}
	ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// The probe copied into base and started as the user: base is opened for
// the user to pass.
std::vector<std::string> start_as_user(const Owners& o, const std::string& base)
{
	chmod(base.c_str(), 0711);
	// Where nobody can run it.
	const std::string probe = base + "probe_temp_folder";
	std::filesystem::copy_file(k_probe, probe);
	chmod(probe.c_str(), 0755);
	std::vector<std::string> start = {probe};
	if (o.root)
		start.insert(start.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
	return start;
}

// An ended run's folder goes only from a parent where nobody else could swap
// it for a link meanwhile (the parent is the user's or root's, and others
// may not write there or it is sticky), and only when it is the user's.
// Others' folders are made only by root, whose starts then run as nobody, so
// that every check is one on another user. Nor does the run's own folder go
// where it could be swapped: it goes in /tmp.
TEST(TempFolder, AnEndedRunsFolderGoesOnlyWhereNobodyElseCouldSwapIt)
{
	const Owners o;
	const struct {
		const char* what;
		uid_t parent_owner;
		mode_t parent_mode;
		uid_t run_owner;
		bool kept;
		bool parent_used; // for the run's own folder, else /tmp
	} cases[] = {
	    {"the user's own parent", o.me, 0700, o.me, false, true},
	    {"root's sticky parent, as /tmp", 0, 01777, o.me, false, true},
	    {"the user's parent that all may write, sticky", o.me, 01777, o.me, false, true},
	    {"the user's parent that all may write", o.me, 0777, o.me, true, false},
	    {"the user's parent that the group may write", o.me, 0770, o.me, true, false},
	    {"another user's sticky parent", o.other, 01777, o.me, true, false},
	    {"another user's run, open to all", 0, 01777, o.other, true, true},
	};
	TempDir base("parents");
	const std::vector<std::string> start = start_as_user(o, base.path());

	for (size_t i = 0; i < std::size(cases); ++i) {
		const auto& c = cases[i];
		if (!o.root && (c.parent_owner != o.me || c.run_owner != o.me))
			continue; // only root gives folders away
		const std::string parent = base.path() + "p" + std::to_string(i) + "/";
		const std::string run = parent + "zenthra.ended1";
		ASSERT_EQ(mkdir(parent.c_str(), 0700), 0);
		leave_ended_run(run);
		mode_t open_to_all = c.run_owner == o.me ? 0 : 0066;
		for (const char* f : {"/f0", "/.lock"})
			give(run + f, c.run_owner, 0600 | open_to_all);
		give(run, c.run_owner, 0700 | (open_to_all ? 0077 : 0));
		give(parent, c.parent_owner, c.parent_mode);
		const std::string before = tree_of(run + "/");

		program_result r = run_program(start, {{"TMPDIR", parent}});
		ASSERT_EQ(r.status, 0) << c.what << "\n" << r.output;
		EXPECT_EQ(r.output.rfind((c.parent_used ? parent : "/tmp/") + "zenthra.", 0), 0u) << c.what << "\n" << r.output;
		EXPECT_EQ(entry_exists(run), c.kept) << c.what;
		if (c.kept) {
			EXPECT_EQ(tree_of(run + "/"), before) << c.what;
		}
		EXPECT_EQ(count_named(parent), c.kept ? 1u : 0u) << c.what << ": nothing else stays, the start's own folder neither";
	}
}


// The run's folder is not made in a TMPDIR the user may not write: /tmp
// serves, and the reason is given.
TEST(TempFolder, ATmpdirTheUserMayNotWriteIsPassedOverForTmp)
{
	const Owners o;
	TempDir base("parents");
	const std::vector<std::string> start = start_as_user(o, base.path());
	const std::string parent = base.path() + "closed/";
	ASSERT_EQ(mkdir(parent.c_str(), 0700), 0);
	give(parent, o.root ? 0 : o.me, 0555); // root's, or the user's own with no write

	std::vector<std::string> choice = start;
	choice.insert(choice.end(), {"choice", "459"});
	program_result r = run_program(choice, {{"TMPDIR", parent}});
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_EQ(r.output.rfind("/tmp/zenthra.", 0), 0u) << r.output;
	EXPECT_NE(r.output.find("\npassed_over=" + parent + "\nwhy=this user may not write there: Permission denied\n"
	                        "failed_in=\nerror=0\n"),
	          std::string::npos)
	    << r.output;
	EXPECT_EQ(tree_of(parent), "");
}

// Every folder above TMPDIR is judged as TMPDIR is: one that is neither the
// user's nor root's lets its owner put another folder in TMPDIR's place, so
// /tmp serves and the reason names it. Root's starts run as nobody, so that
// the user and root differ.
TEST(TempFolder, ATmpdirBelowAnotherUsersFolderIsPassedOverForTmp)
{
	const Owners o;
	const struct {
		const char* what;
		uid_t above_owner; // of the folder that holds TMPDIR
		bool used;
	} cases[] = {
	    {"below the user's folder", o.me, true},
	    {"below root's folder", 0, true},
	    {"below another user's folder", o.other, false},
	};
	TempDir base("parents");
	const std::vector<std::string> start = start_as_user(o, base.path());
	for (size_t i = 0; i < std::size(cases); ++i) {
		const auto& c = cases[i];
		if (!o.root && c.above_owner != o.me)
			continue; // only root gives folders away
		const std::string above = base.path() + "a" + std::to_string(i) + "/", tmpdir = above + "in/";
		ASSERT_EQ(mkdir(above.c_str(), 0700), 0);
		ASSERT_EQ(mkdir(tmpdir.c_str(), 0700), 0);
		give(tmpdir, o.me, 0700);
		give(above, c.above_owner, 0755);

		std::vector<std::string> choice = start;
		choice.insert(choice.end(), {"choice", "459"});
		program_result r = run_program(choice, {{"TMPDIR", tmpdir}});
		ASSERT_EQ(r.status, 0) << c.what << "\n" << r.output;
		EXPECT_EQ(r.output.rfind((c.used ? tmpdir : "/tmp/") + "zenthra.", 0), 0u) << c.what << "\n" << r.output;
		const std::string passed_over = c.used ? "\npassed_over=\nwhy=\n"
		                                       : "\npassed_over=" + tmpdir +
		                                             "\nwhy=others could put another folder in its place: " + above +
		                                             " above it is neither this user's nor root's\n";
		EXPECT_NE(r.output.find(passed_over), std::string::npos) << c.what << "\n" << r.output;
		EXPECT_EQ(tree_of(tmpdir), "") << c.what;
	}
}

// The folders on the way to TMPDIR are opened one in the other, never
// through a link: a folder swapped for a link just before it is opened (by
// the probe's file table, so that the race is certain) is found out as a
// link, /tmp serves, and nothing is made where the link leads nor in the
// folder that was swapped away.
TEST(TempFolder, AFolderSwappedForALinkAsTheWalkOpensItIsFoundOut)
{
	const struct {
		const char* swapped; // the folder in the way to base/u/above/tmpdir/
		const char* why;     // after base
	} cases[] = {
	    {"above", "why=others could put another folder in its place: @u/above/ above it became a link while it was "
	              "checked"},
	    {"tmpdir", "why=it became a link while it was checked"},
	};
	for (const auto& c : cases) {
		TempDir base("walk");
		const std::string tmpdir = base.path() + "u/above/tmpdir/", elsewhere = base.path() + "elsewhere/";
		std::filesystem::create_directories(tmpdir);
		std::filesystem::create_directories(elsewhere + "tmpdir");
		const std::string target = std::string(c.swapped) == "above" ? elsewhere : elsewhere + "tmpdir";

		program_result r = run_program({k_probe, "swap-at", c.swapped, target, "459"}, {{"TMPDIR", tmpdir}});
		ASSERT_EQ(r.status, 0) << c.swapped << "\n" << r.output;
		EXPECT_EQ(r.output.rfind("/tmp/zenthra.", 0), 0u) << c.swapped << "\n" << r.output;
		std::string why = c.why;
		if (why.find('@') != std::string::npos)
			why.replace(why.find('@'), 1, base.path());
		EXPECT_NE(r.output.find("\npassed_over=" + tmpdir + "\n" + why + "\n"), std::string::npos)
		    << c.swapped << "\n" << r.output;
		EXPECT_EQ(tree_of(elsewhere), "./tmpdir\n") << c.swapped << ": nothing made where the link leads";
		const std::string away = base.path() + "u/" + (std::string(c.swapped) == "above" ? "above.away/" : "above/");
		EXPECT_EQ(count_named(away + (std::string(c.swapped) == "above" ? "tmpdir" : "tmpdir.away"), "zenthra."), 0u)
		    << c.swapped << ": nor in the folder swapped away";
	}
}

// The run's folder is made in TMPDIR as the walk held it, and its path must
// lead there before any file goes in: a TMPDIR put in another place just as
// the folder is made (another folder by the run's folder's name at its path)
// is passed over for /tmp, the folder made goes again, and what is at the
// path now stays.
TEST(TempFolder, ATmpdirMovedAsTheRunsFolderIsMadeIsPassedOverAndTheFolderGoes)
{
	TempDir base("moved");
	const std::string tmpdir = base.path() + "tmpdir/";
	ASSERT_EQ(mkdir(tmpdir.c_str(), 0700), 0);

	program_result r = run_program({k_probe, "moved", "459"}, {{"TMPDIR", tmpdir}});
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_EQ(r.output.rfind("/tmp/zenthra.", 0), 0u) << r.output;
	EXPECT_NE(r.output.find("\npassed_over=" + tmpdir + "\nwhy=it changed while the run's folder was made there\n"),
	          std::string::npos)
	    << r.output;
	EXPECT_EQ(tree_of(base.path() + "tmpdir.away/"), "") << "the folder made goes";
	EXPECT_EQ(count_named(tmpdir, "zenthra."), 1u) << "the folder at the path stays";
}

// A start as the user, in a child of this process (so that many are quick):
// its folder's path and why TMPDIR was passed over, one a line. The folder
// goes here: the child, no longer root's, would leave the sanitizer's exit
// check unable to run.
std::string start_in_child(const Owners& o, const std::string& tmpdir)
{
	int out[2];
	if (pipe2(out, O_CLOEXEC) != 0)
		return "no pipe";
	fflush(nullptr);
	pid_t pid = fork_tied();
	if (pid == 0) {
		setenv("TMPDIR", tmpdir.c_str(), 1);
		if (o.root && (setgroups(0, nullptr) != 0 || setresgid(o.me, o.me, o.me) != 0 ||
		               setresuid(o.me, o.me, o.me) != 0))
			_exit(1);
		tie_again();
		std::string folder;
		PLT_temp_folder(folder, 459);
		const std::string told = folder + "\nwhy=" + PLT_temp_folder_choice().why + "\n";
		_exit(write(out[1], told.data(), told.size()) == (ssize_t)told.size() ? 0 : 1);
	}
	close(out[1]);
	ChildGuard child(pid);
	std::string told;
	char buf[4096];
	for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;)
		told.append(buf, (size_t)got);
	close(out[0]);
	if (pid < 0 || child.wait() != 0)
		return "the start failed";
	// Another start, of this row or another, may have taken it first: an
	// ended run's folder is anyone's start's to remove.
	const std::string folder = told.substr(0, told.find('\n'));
	if (!folder.empty())
		remove_what_is_left(folder);
	return told;
}

// Another user who owns a folder above TMPDIR swaps it for a link to '/' and
// back, again and again (RENAME_EXCHANGE), while the user starts runs: no
// start puts its folder below that user's folder, and none leaves anything
// there. ZNT_TMPDIR_RACE_STARTS sets how many starts (300 unless given).
TEST(TempFolder, NoStartPutsItsFolderBelowAFolderAnotherUserSwapsForALink)
{
	const Owners o;
	if (!o.root)
		GTEST_SKIP() << "another user's folder takes root to make";
	const char* n = getenv("ZNT_TMPDIR_RACE_STARTS");
	const int starts = n && atoi(n) > 0 ? atoi(n) : 300;
	TempDir base("race");
	chmod(base.path().c_str(), 0711); // for the user to pass
	// As /tmp: root's and sticky, so that the other user may swap only its own entries.
	const std::string shared = base.path() + "shared/", theirs = shared + "theirs", tmpdir = theirs + "/tmpdir/";
	ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
	ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
	ASSERT_EQ(mkdir(tmpdir.c_str(), 0700), 0);
	ASSERT_EQ(symlink("/", (shared + "link").c_str()), 0);
	give(tmpdir, o.me, 0700);
	give(theirs, o.other, 0755);
	ASSERT_EQ(lchown((shared + "link").c_str(), o.other, o.other), 0); // not chmod: that would reach '/'
	give(shared, 0, 01777);

	struct state {
		std::atomic<bool> stop{false};
		std::atomic<unsigned long> swaps{0};
	};
	state* shared_state = static_cast<state*>(
	    mmap(nullptr, sizeof(state), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
	ASSERT_NE(shared_state, MAP_FAILED);
	new (shared_state) state;
	std::unique_ptr<state, void (*)(state*)> mapped(shared_state, [](state* m) { munmap(m, sizeof(state)); });
	int dir = open(shared.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
	ASSERT_GE(dir, 0);
	fflush(nullptr);
	pid_t swapper = fork_tied();
	if (swapper == 0) {
		if (setgroups(0, nullptr) != 0 || setresgid(o.other, o.other, o.other) != 0 ||
		    setresuid(o.other, o.other, o.other) != 0)
			_exit(1);
		tie_again();
		// Each state held for a while of its own, from none to some
		// microseconds: starts see the folder, the link and every change
		// between their steps, and the others on the machine keep going.
		const unsigned long holds[] = {0, 0, 300, 1000, 3000, 10000, 30000, 100000};
		for (unsigned long k = 0; !shared_state->stop.load(); ++k) {
			if (renameat2(dir, "theirs", dir, "link", RENAME_EXCHANGE) == 0)
				++shared_state->swaps;
			for (volatile unsigned long spin = 0; spin < holds[k % std::size(holds)]; ++spin) {
			}
		}
		_exit(0);
	}
	close(dir);
	ASSERT_GT(swapper, 0);
	ChildGuard swapping(swapper);
	SetOnExit stop_swapping(shared_state->stop); // whatever ends the row
	EXPECT_TRUE(wait_until([&] { return shared_state->swaps.load() > 0; }));

	int won = 0, links = 0, owners = 0;
	std::string first_won;
	std::set<std::string> folders;
	for (int i = 0; i < starts; ++i) {
		const std::string told = start_in_child(o, tmpdir);
		folders.insert(told.substr(0, told.find('\n')));
		if (told.rfind("/tmp/zenthra.", 0) != 0 && ++won == 1)
			first_won = told;
		links += told.find("became a link") != std::string::npos;
		owners += told.find("neither this user's nor root's") != std::string::npos;
	}
	shared_state->stop = true;
	const int status = swapping.wait();
	const unsigned long swaps = shared_state->swaps.load();
	ASSERT_EQ(status, 0) << "the other user's swaps";
	std::printf("%d starts, %lu swaps: %d won, %d found a link, %d another user's folder\n", starts, swaps, won,
	            links, owners);
	EXPECT_EQ(won, 0) << first_won;
	EXPECT_EQ(folders.size(), (size_t)starts) << "each start its own folder";
	// The other user's folder, at whichever of its two names it stopped.
	struct stat st;
	const std::string folder = lstat(theirs.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? theirs : shared + "link";
	EXPECT_EQ(tree_of(folder + "/"), "./tmpdir\n") << "nothing left below the other user's folder";
}

// An ended run's folder that can be taken but not wholly removed (it holds
// a folder the user may not write) takes none of a start's removals: however
// many there are, the other ended runs' folders go.
TEST(TempFolder, EndedRunsThatCannotWhollyGoKeepNoOtherFromGoing)
{
	const Owners o;
	const size_t stuck = 100, ended = 30;
	TempDir base("parents");
	const std::vector<std::string> start = start_as_user(o, base.path());
	const std::string parent = base.path() + "runs/";
	ASSERT_EQ(mkdir(parent.c_str(), 0700), 0);
	auto nth = [&](char kind, size_t i) {
		char name[32];
		snprintf(name, sizeof name, "zenthra.%c%05zu", kind, i);
		return parent + name;
	};
	std::vector<std::string> closed;
	for (size_t i = 0; i < stuck; ++i) {
		leave_ended_run(nth('s', i));
		closed.push_back(nth('s', i) + "/closed");
		ASSERT_EQ(mkdir(closed.back().c_str(), 0700), 0);
		ASSERT_TRUE(write_file(closed.back() + "/kept", "not the user's to remove"));
	}
	for (size_t i = 0; i < ended; ++i)
		leave_ended_run(nth('e', i));
	if (o.root) { // the runs are nobody's, the closed folders root's
		ASSERT_EQ(run_sh("chown -R 65534:65534 " + sh_quote(parent)), 0);
	}
	for (const std::string& c : closed)
		give(c, o.root ? 0 : o.me, 0555);

	program_result r = run_program(start, {{"TMPDIR", parent}});
	ASSERT_EQ(r.status, 0) << r.output;
	size_t ended_left = 0, stuck_left = 0;
	for (size_t i = 0; i < ended; ++i)
		ended_left += entry_exists(nth('e', i));
	for (size_t i = 0; i < stuck; ++i)
		stuck_left += entry_exists(closed[i] + "/kept");
	EXPECT_EQ(ended_left, 0u);
	EXPECT_EQ(stuck_left, stuck);
	for (const std::string& c : closed)
		chmod(c.c_str(), 0700); // for the folder's own removal
}

// A name drawn for the run's folder that is taken already is drawn anew: the
// same name drawn three times (the probe's file table makes it so) still
// gives a folder in TMPDIR, and the folder by that name stays as it was.
TEST(TempFolder, ANameTakenAlreadyIsDrawnAgain)
{
	TempDir base("taken");
	const std::string tmpdir = base.path() + "t/";
	ASSERT_EQ(mkdir(tmpdir.c_str(), 0700), 0);

	program_result r = run_program({k_probe, "taken", "459"}, {{"TMPDIR", tmpdir}});
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_EQ(r.output.rfind(tmpdir + "zenthra.", 0), 0u) << r.output;
	EXPECT_NE(r.output.find("\npassed_over=\nwhy=\nfailed_in=\nerror=0\n"), std::string::npos) << r.output;
	EXPECT_NE(r.output.find("\ndraws=4\n"), std::string::npos) << r.output << "three times taken, then free";
	const size_t at = r.output.find("\ntaken=") + 7;
	const std::string taken = r.output.substr(at, r.output.find('\n', at) - at);
	ASSERT_EQ(taken.rfind("zenthra.", 0), 0u) << r.output;
	EXPECT_NE(r.output.rfind(tmpdir + taken + "/", 0), 0u) << r.output;
	EXPECT_EQ(tree_of(tmpdir), "./" + taken + "\n") << "the taken folder stays; the run's own went at its end";
}

// /tmp itself is used however it is set: where all may write it and it is not
// sticky, others could swap an ended run's folder for a link meanwhile, so it
// stays. Seen in a private mount namespace where /tmp is the test's folder
// (root only); with /tmp sticky, as usual, it goes.
TEST(TempFolder, AnEndedRunsFolderStaysInATmpAllMayWriteThatIsNotSticky)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "a private mount namespace takes root";
	const struct {
		mode_t tmp_mode;
		bool kept;
	} cases[] = {
	    {0777, true},
	    {01777, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.tmp_mode);
		TempDir base("tmp_mode");
		const std::string tmp = base.path() + "tmp/", run = tmp + "zenthra.ended1";
		ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
		leave_ended_run(run);
		const std::string before = tree_of(run + "/");
		ASSERT_EQ(chmod(tmp.c_str(), c.tmp_mode), 0);

		program_result r = run_program({"unshare", "-m", "--propagation", "private", "sh", "-c",
		                                "mount --bind \"$0\" /tmp && exec \"$1\"", tmp, k_probe},
		                               {{"TMPDIR", ""}});
		if (r.status != 0 && r.output.find("/tmp/zenthra.") == std::string::npos)
			GTEST_SKIP() << "no private mount here: " << r.output;
		ASSERT_EQ(r.status, 0) << r.output;
		EXPECT_EQ(r.output.rfind("/tmp/zenthra.", 0), 0u) << r.output;
		EXPECT_EQ(entry_exists(run), c.kept);
		if (c.kept) {
			EXPECT_EQ(tree_of(run + "/"), before);
		}
		EXPECT_EQ(count_named(tmp), c.kept ? 1u : 0u) << "nothing else stays, the start's own folder neither";
	}
}

// A start removes an ended run's folder only while the lock it took is still
// the one at the folder's name: a new run's folder put under that name
// between the lock's open and its lock (another start removed the ended
// run's, and a new run drew the same name; the probe's file table swaps them
// at that moment) stays whole.
TEST(TempFolder, ANewRunsFolderPutUnderAnEndedRunsNameStays)
{
	TempDir base("swap_run");
	const std::string tmpdir = base.path() + "t/", other = base.path() + "o/", ended = tmpdir + "zenthra.ended1";
	ASSERT_EQ(mkdir(tmpdir.c_str(), 0700), 0);
	ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
	leave_ended_run(ended);
	HeldRun fresh(other);
	ASSERT_NE(fresh.name(), "");
	const std::string held = tree_of(fresh.folder() + "/");
	ASSERT_EQ(held, "./.lock\n./0.zip\n");

	program_result r = run_program({k_probe, "swap-run", "zenthra.ended1", fresh.folder(), "459"}, {{"TMPDIR", tmpdir}});
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_EQ(r.output.rfind(tmpdir + "zenthra.", 0), 0u) << r.output;
	EXPECT_TRUE(entry_exists(ended + ".gone")) << "the folders were swapped";
	EXPECT_FALSE(entry_exists(fresh.folder()));
	EXPECT_EQ(tree_of(ended + "/"), held) << "the new run's folder, whole";
	EXPECT_EQ(read_file_text(ended + "/0.zip"), "PK part of an archive");
}

}  // namespace
