// Worker threads with OpenGL contexts of their own, in a real program on a
// private X server: the probe starts the shell, has a worker make a texture,
// reads it on the main thread and finishes up.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/display_probe.h"
#include "support/file_text.h"

using namespace test_proc;

namespace {

class WorkerContexts : public ProbeOnDisplay {
protected:
	void SetUp() override { copy_probe("probe_worker_gl"); }
	program_result run(const std::vector<std::string>& args)
	{
		return ProbeOnDisplay::run(args, env({{"XDG_CONFIG_HOME", dir.path()}}));
	}
	static bool has(const program_result& r, const std::string& text)
	{
		return r.output.find(text) != std::string::npos;
	}
	std::string log() { return read_file_text(dir.path() + "Log.txt"); }
};

TEST_F(WorkerContexts, TextureMadeOnAWorkerIsReadOnTheMainThread)
{
	program_result r = run({});
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_FALSE(has(r, "worker texture 0\n")) << r.output;
	EXPECT_TRUE(has(r, "read back 10 20 30 40\n")) << r.output;
}

// Finish-up joins the workers before it removes the window their contexts
// draw into; then the window and the main context are gone.
TEST_F(WorkerContexts, FinishUpStopsWorkersBeforeTheWindowGoes)
{
	program_result r = run({});
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_TRUE(has(r, "late call window 1 drew 1\n")) << r.output;
	EXPECT_TRUE(has(r, "after finish-up window 0 context 0 current 0\n")) << r.output;
	std::string l = log();
	const std::string last = "Clean exit from threads.\n";
	ASSERT_GE(l.size(), last.size());
	EXPECT_EQ(l.substr(l.size() - last.size()), last);
	EXPECT_TRUE(std::filesystem::exists(dir.path() + "Zenthra Installer.prf"));
}

TEST_F(WorkerContexts, NoThreadedOglLeavesWorkersWithoutAContext)
{
	program_result r = run({"--no_threaded_ogl"});
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_TRUE(has(r, "worker texture 0\n")) << r.output;
	EXPECT_TRUE(has(r, "late call window 1 drew 0\n")) << r.output;
	EXPECT_TRUE(has(r, "after finish-up window 0 context 0 current 0\n")) << r.output;
}

}  // namespace
