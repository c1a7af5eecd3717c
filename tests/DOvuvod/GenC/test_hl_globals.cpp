// Start values of the shared state blocks, as static initialisation leaves them.
#include <gtest/gtest.h>

#include "GenC/hl_globals.h"
#include "Installer-f/utils.h"

namespace {

TEST(StateBlocksAtLoad, WindowBlockIsZeroButKeylist)
{
	EXPECT_EQ(mnw.crnt_wind, 0);
	EXPECT_EQ(mnw.keylist_up, 1);
	EXPECT_EQ(mnw.menu_open, 0);
	EXPECT_EQ(mnw.pix_fmt, nullptr);
	EXPECT_EQ(mnw.mouse_x, 0.0f);
	EXPECT_EQ(mnw.keys_blocked, 0);
}

TEST(StateBlocksAtLoad, RendererHasFullGlobalAlpha)
{
	EXPECT_EQ(ren.global_alpha, 1.0f);
	EXPECT_EQ(ren.monochrome, 0);
	EXPECT_EQ(ren.lite_min_a, 0.0f);
	EXPECT_EQ(ren.lite_min_b, 0.0f);
	EXPECT_EQ(ren.gl_vendor, nullptr);
}

TEST(StateBlocksAtLoad, StringsAndMenusAreEmpty)
{
	EXPECT_TRUE(stls.wind_title.empty());
	EXPECT_TRUE(stls.help_str.empty());
	for (const std::string& s : stls.str_table) EXPECT_TRUE(s.empty());
	for (const std::string& s : stls.str_table_2) EXPECT_TRUE(s.empty());
	EXPECT_TRUE(menu.empty());
}

TEST(StateBlocksAtLoad, InstallerBlockIsZeroFilled)
{
	EXPECT_EQ(sizeof(stg), 5248u);
	const unsigned char* p = reinterpret_cast<const unsigned char*>(&stg);
	for (size_t i = 0; i < sizeof(stg); ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
}

TEST(StateBlocksAtLoad, PlugInRecordIsZeroFilled)
{
	for (int w : plg.word) ASSERT_EQ(w, 0);
}

TEST(StateBlocksAtLoad, FlagsAndTexts)
{
	EXPECT_EQ(return_hit, 0);
	EXPECT_EQ(escape_hit, 0);
	EXPECT_EQ(delete_hit, 0);
	EXPECT_EQ(ogl_inited, 0);
	EXPECT_EQ(app_done, 0);
	EXPECT_EQ(g_case_sensitive, 0);
	EXPECT_EQ(num_units, 1);
	EXPECT_EQ(ot_inited, 0);
	EXPECT_TRUE(app_path.empty());
	EXPECT_TRUE(dvd_path.empty());
	EXPECT_FALSE(xer.is_open());
	EXPECT_FALSE(ouf.is_open());
	EXPECT_EQ(scratch_dx, 0);
	EXPECT_EQ(scratch_dy, 0);
}

TEST(InstallerGlobalsAtLoad, NetEditionAndUnscannedRelease)
{
	EXPECT_EQ(install_type, 0);
	EXPECT_EQ(is_net, 1);
	EXPECT_EQ(is_dvd, 0);
	EXPECT_EQ(is_build, 0);
	EXPECT_EQ(install_name, "Not Yet Scanned");
	EXPECT_TRUE(dest_dir_path.empty());
	EXPECT_TRUE(temp_path.empty());
	for (int i = 0; i < max_servers; ++i) EXPECT_TRUE(server_name[i].empty());
}

} // namespace
