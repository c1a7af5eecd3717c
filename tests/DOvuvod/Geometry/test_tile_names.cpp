// Tile file names: the ten-degree folder and the tile, around the poles, the
// date line, zero and the integer limits.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Geometry/tile_names.h"

TEST(TileNames, FolderAndTileOfTheSouthWestCorner)
{
	const struct {
		int lat, lon;
		const char* name;
	} cases[] = {
		{ 47, -123, "+40-130/+47-123.dsf" },
		{ -33, 151, "-40+150/-33+151.dsf" },
		{ 0, 0, "+00+000/+00+000.dsf" },
		{ -1, -1, "-10-010/-01-001.dsf" },
		{ 9, 9, "+00+000/+09+009.dsf" },
		{ -10, -10, "-10-010/-10-010.dsf" },
		{ -11, -11, "-20-020/-11-011.dsf" },
		// The poles and the date line.
		{ -90, -180, "-90-180/-90-180.dsf" },
		{ 89, 179, "+80+170/+89+179.dsf" },
		{ -90, 179, "-90+170/-90+179.dsf" },
		{ 89, -180, "+80-180/+89-180.dsf" },
		// Off the map: the folder division truncates toward zero (-91 to -99 still
		// file under -90), and a value too large for its field gets '0' in its leading place.
		{ -95, 0, "-90+000/-95+000.dsf" },
		{ -100, 0, "-00+000/-00+000.dsf" },
		{ 100, 0, "+00+000/+00+000.dsf" },
		{ 123, 0, "+00+000/+03+000.dsf" },
		{ 0, 180, "+00+180/+00+180.dsf" },
		{ 0, -181, "+00-180/+00-181.dsf" },
		{ 0, 1234, "+00+030/+00+034.dsf" },
		// The integer limits: no overflow in the shift, the sign or the digits.
		{ INT_MAX, INT_MAX, "+00+040/+07+047.dsf" },
		{ INT_MIN, INT_MIN, "-00-040/-08-048.dsf" },
	};
	for (const auto& c : cases) {
		std::string out;
		return_latlon_str_dsf(c.lat, c.lon, &out);
		EXPECT_EQ(out, c.name) << c.lat << ", " << c.lon;
	}
}

TEST(TileNames, AnyStringComesBackNineteenLong)
{
	for (const char* start : { "", "short", "a string much longer than any tile name could be" }) {
		std::string out = start;
		return_latlon_str_dsf(47, -123, &out);
		EXPECT_EQ(out, "+40-130/+47-123.dsf");
		EXPECT_EQ(out.size(), 19u);
	}
}
