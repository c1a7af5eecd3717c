// Start values of the shared state blocks, as static initialisation leaves them.
#include <gtest/gtest.h>

#include "GenC/hl_globals.h"
#include "Installer-f/utils.h"

namespace {

// The blocks as static initialisation left them, copied before the first
// test runs: the live ones are changed by whichever tests come first.
struct at_load_t {
	// Each initialiser below reads the live global, so building one at_load_t is the whole copy.
	// The trailing underscore matters: a member with the global's own name would hide it, and the
	// initialiser would read the unfinished member instead.
	mnw_struct mnw_ = mnw;
	ren_struct ren_ = ren;
	stls_struct stls_ = stls;
	std::vector<menu_struct> menu_ = menu;
	stg_struct stg_ = stg;
	plg_struct plg_ = plg;
	int return_hit_ = return_hit, escape_hit_ = escape_hit, delete_hit_ = delete_hit;
	int ogl_inited_ = ogl_inited, app_done_ = app_done, g_case_sensitive_ = g_case_sensitive;
	int num_units_ = num_units, ot_inited_ = ot_inited;
	std::string app_path_ = app_path, dvd_path_ = dvd_path;
	bool xer_open = xer.is_open(), ouf_open = ouf.is_open();
	int scratch_dx_ = scratch_dx, scratch_dy_ = scratch_dy;
	std::string install_name_ = install_name, dest_dir_path_ = dest_dir_path, temp_path_ = temp_path;
	// Built from the pointer range [server_name, server_name + max_servers), so the vector holds
	// exactly max_servers texts and can be indexed by the same bound later.
	std::vector<std::string> server_name_{server_name, server_name + max_servers};
};
// A pointer rather than an object: an object here would copy during static initialisation, when
// globals of other source files may not be built yet.
const at_load_t* at_load = nullptr;

// GoogleTest calls SetUp after main has started and before the first test, so the globals are
// complete and no test has touched them.
struct TakeLoadState : testing::Environment {
	void SetUp() override
	{
		// With --gtest_repeat, SetUp can run again after tests have changed the globals; the null
		// check keeps the first copy.
		if (!at_load) at_load = new at_load_t;
	}
};
// The variable exists so that registration happens during static initialisation, before the tests
// are run. GoogleTest owns the environment and deletes it.
testing::Environment* const take_load_state = testing::AddGlobalTestEnvironment(new TakeLoadState);

TEST(StateBlocksAtLoad, WindowBlockIsZeroButKeylist)
{
	EXPECT_EQ(at_load->mnw_.crnt_wind, 0);
	EXPECT_EQ(at_load->mnw_.keylist_up, 1);
	EXPECT_EQ(at_load->mnw_.menu_open, 0);
	EXPECT_EQ(at_load->mnw_.pix_fmt, nullptr);
	EXPECT_EQ(at_load->mnw_.mouse_x, 0.0f);
	EXPECT_EQ(at_load->mnw_.keys_blocked, 0);
}

TEST(StateBlocksAtLoad, RendererHasFullGlobalAlpha)
{
	EXPECT_EQ(at_load->ren_.global_alpha, 1.0f);
	EXPECT_EQ(at_load->ren_.monochrome, 0);
	EXPECT_EQ(at_load->ren_.lite_min_a, 0.0f);
	EXPECT_EQ(at_load->ren_.lite_min_b, 0.0f);
	EXPECT_EQ(at_load->ren_.gl_vendor, nullptr);
}

TEST(StateBlocksAtLoad, StringsAndMenusAreEmpty)
{
	EXPECT_TRUE(at_load->stls_.wind_title.empty());
	EXPECT_TRUE(at_load->stls_.help_str.empty());
	for (const std::string& s : at_load->stls_.str_table) EXPECT_TRUE(s.empty());
	for (const std::string& s : at_load->stls_.str_table_2) EXPECT_TRUE(s.empty());
	EXPECT_TRUE(at_load->menu_.empty());
}

TEST(StateBlocksAtLoad, InstallerBlockIsZeroFilled)
{
	// The size is pinned, so a field added to or dropped from the block shows up here. ASSERT
	// inside the loop stops at the first nonzero byte instead of reporting thousands.
	EXPECT_EQ(sizeof(at_load->stg_), 5248u);
	const unsigned char* p = reinterpret_cast<const unsigned char*>(&at_load->stg_);
	for (size_t i = 0; i < sizeof(at_load->stg_); ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
}

TEST(StateBlocksAtLoad, PlugInRecordIsZeroFilled)
{
	for (int w : at_load->plg_.word) ASSERT_EQ(w, 0);
}

TEST(StateBlocksAtLoad, FlagsAndTexts)
{
	EXPECT_EQ(at_load->return_hit_, 0);
	EXPECT_EQ(at_load->escape_hit_, 0);
	EXPECT_EQ(at_load->delete_hit_, 0);
	EXPECT_EQ(at_load->ogl_inited_, 0);
	EXPECT_EQ(at_load->app_done_, 0);
	EXPECT_EQ(at_load->g_case_sensitive_, 0);
	EXPECT_EQ(at_load->num_units_, 1);
	EXPECT_EQ(at_load->ot_inited_, 0);
	EXPECT_TRUE(at_load->app_path_.empty());
	EXPECT_TRUE(at_load->dvd_path_.empty());
	EXPECT_FALSE(at_load->xer_open);
	EXPECT_FALSE(at_load->ouf_open);
	EXPECT_EQ(at_load->scratch_dx_, 0);
	EXPECT_EQ(at_load->scratch_dy_, 0);
}

TEST(InstallerGlobalsAtLoad, NetEditionAndUnscannedRelease)
{
	// These four are read directly, not from the copy, so the check holds only while no earlier
	// test leaves them changed.
	EXPECT_EQ(install_type, 0);
	EXPECT_EQ(is_net, 1);
	EXPECT_EQ(is_dvd, 0);
	EXPECT_EQ(is_build, 0);
	EXPECT_EQ(at_load->install_name_, "Not Yet Scanned");
	EXPECT_TRUE(at_load->dest_dir_path_.empty());
	EXPECT_TRUE(at_load->temp_path_.empty());
	for (int i = 0; i < max_servers; ++i) EXPECT_TRUE(at_load->server_name_[i].empty());
}

} // namespace
