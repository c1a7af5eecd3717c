// A clean engine for each test: an empty destination and temporary folder,
// the engine's globals reset, panels and questions recorded instead of drawn.
#pragma once

#include "Files/io_zip.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "Installer-f/utils.h"
#include "support/alert_capture.h"
#include "support/engine_globals.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"
#include "support/file_text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

struct recorded_panel {
	float fraction;
	std::string line1, line2, line3;
};

struct asked_question {
	std::string path;
	int is_delete;
};

// The latest fixture, for the plain function hooks.
struct EngineTest;
inline EngineTest*& current_engine_test()
{
	static EngineTest* t = nullptr;
	return t;
}

struct EngineTest : ::testing::Test {
	TempDir tmp;
	std::string dest, temp;
	AlertCapture alerts;
	std::vector<recorded_panel> panels;
	std::vector<asked_question> questions;
	std::function<int(const std::string&, int)> answer = [](const std::string&, int) { return 2; };
	// The panels' clock: each reading moves it on by panel_clock_step seconds.
	double panel_seconds = 0, panel_clock_step = 1;
	double (*saved_panel_clock)() = dir_progress_clock;

	void SetUp() override
	{
		current_engine_test() = this;
		dest = tmp.path() + "Zenthra/";
		temp = tmp.path() + "temp/";
		tmp.mkdirs("Zenthra");
		tmp.mkdirs("temp");
		reset_engine_globals();
		dest_dir_path = dest;
		temp_path = temp;
		install_name = "Zenthra 9 Beta";
		stg.rename_folder = 0;
		dir_progress_hook = [](float f, const std::string& a, const std::string& b,
		                       const std::string& c) {
			current_engine_test()->panels.push_back({f, a, b, c});
		};
		// Panels a second apart unless a test sets the clock: every turn drawn.
		panel_seconds = 0;
		panel_clock_step = 1;
		dir_progress_clock = [] {
			EngineTest* t = current_engine_test();
			return t->panel_seconds += t->panel_clock_step;
		};
		select_alert_hook = [](const std::string& path, int is_delete) {
			EngineTest* t = current_engine_test();
			t->questions.push_back({path, is_delete});
			return t->answer(path, is_delete);
		};
	}
	void TearDown() override
	{
		dir_progress_hook = nullptr;
		dir_progress_clock = saved_panel_clock;
		select_alert_hook = nullptr;
		if (xer.is_open())
			xer.close();
		current_engine_test() = nullptr;
	}

	// Writes a listing (standard header, then body) and reads it.
	int read_listing(const std::string& body, const std::string& header = "I\n900 version\nINSTALLER\n\n")
	{
		std::string path = temp + "directory.txt";
		write_file(path, header + body);
		return read_directory(path, "Reading the release listing");
	}
	// Sends Log.txt to a file of the test; log_text() reads it back.
	void open_log() { xer.open(tmp.path() + "Log.txt", std::ios::trunc); }
	std::string log_text()
	{
		xer.flush();
		return read_file_text(tmp.path() + "Log.txt");
	}
	static std::string md5_of(const std::string& data) { return md5_of_text(data); }
	// An archive in the temporary folder holding one file of that content.
	std::string archive_of(const std::string& name, const std::string& content)
	{
		tmp.mkdirs("pack");
		std::string src = tmp.path() + "pack/" + name;
		write_file(src, content);
		std::string zip = temp + "0.zip";
		unlink(zip.c_str());
		EXPECT_EQ(file_to_zip(src, zip), 0);
		unlink(src.c_str());
		return zip;
	}
	// Panels of one kind's second line.
	int panels_of(const std::string& line2) const
	{
		int n = 0;
		for (const recorded_panel& p : panels)
			n += p.line2 == line2;
		return n;
	}
};

// A signature of the listing's form, for files the test never installs.
inline const std::string k_sig = "0123456789abcdef0123456789abcdef";

inline const char* const k_scanning = "Currently SCANNING the directory text file.";
inline const char* const k_examining = "Currently EXAMINING the hard disk.";
