// Picture buttons, icon frames and the size text of the installer screen.
#include "Installer-f/ins_butn.h"

#include "GenC/hl_globals.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/oglp.h"
#include "hl_string.h"
#include "hl_types.h"

namespace {
// Draws sprites from one atlas texture, picking the hover or pressed look and reporting clicks
// from the shared mouse state, and turns kilobyte counts into short text. Icons take the same path
// as buttons, inactive and untinted.
const int t_installer_ref = 389;
const int tint_slot = 102;
}  // namespace

int interface_rect(float x, float y, float u, float v, float w, float h, int active, int tint)
{
	colr.assign(tint_slot, 1, 1, 1);
	if (tint == 1) colr.assign(tint_slot, 0.8f, 1, 0.8f);
	if (tint == 2) colr.assign(tint_slot, 1, 0.8f, 0.8f);
	const bool inside = mnw.mouse_x >= x && mnw.mouse_x <= x + w && mnw.mouse_y >= y && mnw.mouse_y <= y + h;
	float look = v;
	// The looks lie h + 1 apart: with v = 200 and h = 64, hover reads from 135 and pressed from
	// 70.
	if (active && inside) look = mnw.mouse_held ? v - 2 * (h + 1) : v - (h + 1);
	const float s = 1024.0f;
	OGL_2dquad(t_installer_ref, tint_slot, 1.0f, x, y, u / s, look / s, x, y + h, u / s, (look + h) / s, x + w, y + h,
		(u + w) / s, (look + h) / s, x + w, y, (u + w) / s, look / s, 1, al_blend);
	return mnw.mouse_down && inside ? 1 : 0;
}

int interface_icon(float x, float y, int n)
{
	// Eight icons a row: n = 10 gives u = 128 and v = 130.
	return interface_rect(x, y, float((n % 8) * 64), float((n / 8) * 64 + 66), 64, 64, 0, 0);
}

void set_size_str(float kb, std::string* out)
{
	const float m = float(double(kb) * 0.001);
	std::string num;
	// Units step by 1000, not 1024: 1500000 kilobytes make m 1500, shown as 1.5 Gig.
	if (m < 1000) {
		flt_to_str(m, &num, 2, 1, 0);
		*out = num + " Meg";
	} else {
		flt_to_str(m * 0.001f, &num, 2, 1, 0);
		*out = num + " Gig";
	}
}
