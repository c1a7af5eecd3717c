// Tile file names, and the bit layout of the packed runway flag words that
// the scenery files share.
#include "Geometry/tile_names.h"

// ---- runway flag words ---------------------------------------------------------
// Entry b of mask_needed masks a field of b bits; entry n of bits_needed is the
// width that holds n distinct values.
static constexpr int mask_needed[8] = { 0, 1, 3, 7, 15, 0, 0, 0 };
static constexpr int bits_needed[17] = { 1, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4 };

// The runway-wide word: surface from bit 0, then the fields below.
static constexpr int rwy_surface_mask = 15;
static constexpr int rwy_shoulder_offset = 4;
static constexpr int rwy_shoulder_mask = 7;
static constexpr int roughness_offset = 7;
static constexpr int lgt_edge_offset = 19;
static constexpr int lgt_edge_mask = 3;
static constexpr int rcls_offset = 21;
static constexpr int dis_remaining_offset = 22;
static constexpr int end_sign_offset = 23;
static constexpr int sealane_offset = 24;
static constexpr int helipad_offset = 25;
static constexpr int common_flags_count = 26;

// The word of each runway end: glide-slope lights from bit 0, then the fields below.
static constexpr int lgt_gls_mask = 7;
static constexpr int gls_slope_offset = 3;
static constexpr int lgt_app_offset = 15;
static constexpr int lgt_app_mask = 15;
static constexpr int rwy_markings_offset = 19;
static constexpr int rwy_markings_mask = 7;
static constexpr int tdzl_offset = 22;
static constexpr int reil_offset = 23;
static constexpr int reil_mask = 3;
static constexpr int per_side_flags_count = 25;

// Every mask spans its field up to the next field's offset.
static_assert(rwy_surface_mask == mask_needed[rwy_shoulder_offset], "surface field");
static_assert(rwy_shoulder_mask == mask_needed[roughness_offset - rwy_shoulder_offset], "shoulder field");
static_assert(lgt_edge_mask == mask_needed[rcls_offset - lgt_edge_offset], "edge light field");
static_assert(helipad_offset + 1 == common_flags_count, "runway-wide word");
static_assert(lgt_gls_mask == mask_needed[gls_slope_offset], "glide-slope light field");
static_assert(lgt_app_mask == mask_needed[rwy_markings_offset - lgt_app_offset], "approach light field");
static_assert(rwy_markings_mask == mask_needed[tdzl_offset - rwy_markings_offset], "markings field");
static_assert(reil_mask == mask_needed[per_side_flags_count - reil_offset], "end light field");
static_assert(bits_needed[16] == 4 && bits_needed[8] == 3, "bit widths");
static_assert(dis_remaining_offset == rcls_offset + 1 && end_sign_offset == dis_remaining_offset + 1 &&
              sealane_offset == end_sign_offset + 1, "one-bit fields");

// ---- tile names ------------------------------------------------------------------

// One digit of a field: '0' plus the digit, or '0' when the value has no room.
static char digit(long long v) { return v >= 0 && v <= 9 ? (char)('0' + v) : '0'; }

// A sign and `width` digits of v at out[at].
static void put_signed(std::string& out, size_t at, long long v, int width)
{
	out[at] = v >= 0 ? '+' : '-';
	long long a = v >= 0 ? v : -v;
	long long scale = width == 3 ? 100 : 10;
	out[at + 1] = digit(a / scale);
	for (int i = 2; i <= width; ++i) {
		scale /= 10;
		out[at + i] = digit(a / scale % 10);
	}
}

void return_latlon_str_dsf(int lat, int lon, std::string* out)
{
	// In 64 bits: the shifts and signs of the integer limits stay exact.
	const long long la = lat, lo = lon;
	const long long folder_lat = 10 * ((la + 90) / 10) - 90;
	const long long folder_lon = 10 * ((lo + 180) / 10) - 180;
	out->assign(19, ' ');
	put_signed(*out, 0, folder_lat, 2);
	put_signed(*out, 3, folder_lon, 3);
	(*out)[7] = '/';
	put_signed(*out, 8, la, 2);
	put_signed(*out, 11, lo, 3);
	out->replace(15, 4, ".dsf");
}
