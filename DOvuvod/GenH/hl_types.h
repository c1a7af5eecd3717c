// The framework's shared header: constants every source file carries (each
// file its own copy, built by its static initialisation), the build name,
// default folder texts and the named constants of the drawing calls.
#pragma once

#include <string>

#include "hl_math.h"
#include "hl_string.h"

// Release number of this build (the Log.txt header and the release builder).
const int release_number = 90017;

static const std::string afl_path = "Airfoils/";
static const std::string wpn_path = "Weapons/";
static const std::string apt_path_def = "LOWI";
static const std::string acf_path = "Aircraft/";
static const std::string acf_path_def = acf_path + "General Aviation/Trainer/Trainer1.acf";
static const std::string no_install_name = "Not Yet Scanned";
static const std::string data_path = "Resources/default data/";

// [0] the version text; then the region names.
static const std::string build_name[11] = {
	"Zenthra 9.00 Beta-17", "South America", "USA", "Canada", "Africa", "Europe",
	"Asia", "Australia", "West Mars", "East Mars", "Moon"};

// Font ids of the text calls.
enum {
	charset_UI_diff_space = 100,  // proportional
	charset_UI_fixed_space = 102, // same glyphs, fixed 10-unit advance
	charset_UI_menus_KOR = 103    // Korean menus
};

// Argument values of OGL_setstate; every value belongs to one argument only.
enum {
	fog_true = 0, fog_fals = 1,
	lit_true = 2, lit_fals = 3,
	al_none = 4, al_blend = 5, al_test = 6, al_blend_test = 7,
	deR_true = 8, deR_fals = 9,
	deW_true = 10, deW_fals = 11
};
