// A master folder in a temporary folder and the builder's settings pointed
// at it; builds run in the test's process with alerts recorded.
#pragma once

#include "engine_fixture.h"

#include "Installer-f/make_installer.h"
#include "GenC/hl_globals.h"
#include "hl_types.h"
#include "support/builder_settings.h"

#include <map>

struct BuilderTest : EngineTest {
	std::string master, out, old_listing;

	void SetUp() override
	{
		EngineTest::SetUp();
		master = tmp.path() + "master/";
		out = tmp.path() + "out/";
		old_listing = tmp.path() + "old_directory.txt";
		tmp.mkdirs("master");
		tmp.mkdirs("out");
		point_at(out);
		for (int* f : {&found_all_fold, &found_apl_fold, &found_win_fold, &found_LIN_fold,
		               &found_ins_fold, &found_wpn_fold, &found_afl_fold, &found_acf_fold,
		               &found_res_fold, &found_out_fold, &found_cus_fold, &found_plug,
		               &found_redt, &found_orbt, &found_men_file, &found_tex_file,
		               &found_com_file})
			*f = 0;
		write_old_listing("");
	}
	void TearDown() override
	{
		if (ouf.is_open())
			ouf.close();
		EngineTest::TearDown();
	}
	// The builder's settings for a build into base.
	void point_at(const std::string& base) { point_builder_at(master, base, old_listing); }
	// The folders and files every master must hold.
	void make_skeleton()
	{
		for (const char* d : {"All/Aircraft", "All/Airfoils", "All/Instructions", "All/Output",
		                      "All/Weapons", "All/Custom Scenery", "All/Resources/plugins",
		                      "Macintosh", "Windows", "Linux"})
			tmp.mkdirs(std::string("master/") + d);
		put("All/Resources/menus/English/Zenthra.txt", "menus");
		put("All/Resources/text/English/Zenthra.txt", "texts");
	}
	void put(const std::string& rel, const std::string& data) { tmp.write("master/" + rel, data); }
	void write_old_listing(const std::string& body)
	{
		write_file(old_listing, "I\n900 version\nINSTALLER\n\n" + body);
	}
	std::string release() const { return dst_fold_base + sim_name + "/"; }
	// The listing as built (unzipped from its archive); empty when absent.
	std::string built_listing() const
	{
		std::string text;
		run_sh("unzip -p " + sh_quote(release() + "directory.txt.zip") + " directory.txt", &text);
		return text;
	}
	// Kilobytes of a file as the listing counts them.
	static int kb(const std::string& path) { return (int)(read_file_text(path).size() / 1000); }
	// The first fatal alert's lines, or "" when none.
	std::string fatal_lines() const
	{
		for (const captured_alert& a : alerts.alerts)
			if (a.type == t_exit)
				return a.s1 + "|" + a.s2 + "|" + a.s3 + "|" + a.s4;
		return "";
	}
	// Runs one build; false when it stopped at a fatal alert.
	bool build()
	{
		try {
			sub_install();
		} catch (const fatal_alert&) {
			return false;
		}
		return true;
	}
};

// The header the builder writes, and "FILE" lines in its form.
inline const char* const k_listing_head = "I\n900 version\nINSTALLER\n\n";
inline std::string file_line(int platform, int version, int zip_kb, int ext_kb,
                             const std::string& sig, const std::string& name)
{
	return "FILE 0 " + std::to_string(platform) + " " + std::to_string(version) + " " +
	       std::to_string(zip_kb) + " " + std::to_string(ext_kb) + " " + sig + " " + name + "\n";
}
