// Plane and space geometry: angles, maps, moves and insets, vertex reduction,
// quad strips, bounding spheres, point-in-polygon, line meetings, Bezier
// polylines and clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Geometry/geometry.h"

namespace {

// Runs the geometry functions over small tables of cases and compares the results with literal
// expected values. Point lists are compared through same_points, which relies on near for the
// tolerance and on show for the failure text, so an entry fails on a wrong count, a wrong order or
// a wrong coordinate. Output arguments are often filled beforehand with a marker such as (9, 9),
// which shows whether a function replaced the old content or left it alone. The plane inset test
// also records callbacks in the shared list g_spikes, which has to be cleared before each case.
std::string show(const Point2& p)
{
	std::ostringstream s;
	s << "(" << p.x << ", " << p.y << ")";
	return s.str();
}
std::string show(const Point3& p)
{
	std::ostringstream s;
	s << "(" << p.x << ", " << p.y << ", " << p.z << ")";
	return s.str();
}
// Each element goes to one of the two point overloads above; they stand before this template so
// that ordinary name lookup finds them. An empty list gives an empty string.
template <class P>
std::string show(const std::vector<P>& ps)
{
	std::string out;
	for (const P& p : ps) out += show(p) + " ";
	return out;
}

// The tolerance applies to each coordinate by itself, not to the distance: points that differ by
// tol in both x and y still match. The comparison is <=, so a tolerance of 0 accepts equal values,
// while a NaN coordinate fails at any tolerance.
bool near(const Point2& a, const Point2& b, double tol) { return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol; }
bool near(const Point3& a, const Point3& b, double tol)
{
	return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// The same points in the same order, within tol (0: exactly).
template <class P>
::testing::AssertionResult same_points(const std::vector<P>& got, const std::vector<P>& want, double tol = 1e-9)
{
	// The sizes are compared first because the loop indexes want by the positions of got; with
	// unequal sizes ok is false and the loop body is not entered.
	bool ok = got.size() == want.size();
	for (size_t i = 0; ok && i < got.size(); ++i) ok = near(got[i], want[i], tol);
	if (ok) return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "got " << show(got) << "\nwant " << show(want);
}

// Counter-clockwise from the bottom side. The inset functions move sides to their left, so on this
// winding a positive distance shrinks the shape.
const Polygon2 k_unit_square = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
// The direction the space functions take as up when they tell left from right. With z up, their x
// and y results can be compared directly with the plane versions.
const Vector3 k_up = { 0, 0, 1 };

} // namespace

// ---- plane -------------------------------------------------------------------------------

TEST(Geometry2, CounterClockwiseBetween)
{
	// b is between when a counter-clockwise turn from a meets it strictly before c. From a = (-1,
	// 0), b = (0, -1) comes after 90 degrees and c = (1, 0) after 180, so the answer is true; b =
	// (0, 1) comes after 270, so it is false. If c points along a, the turn is a full circle.
	// Length plays no part: (0, -1) and (0, -2) are the same direction, and (2, 0) counts as along
	// (1, 0).
	const struct {
		Vector2 a, b, c;
		bool between;
	} cases[] = {
		{ { 1, 0 }, { 0, 1 }, { -1, 0 }, true },
		{ { 1, 0 }, { 0, -1 }, { -1, 0 }, false },
		{ { 1, 0 }, { 1, 0 }, { -1, 0 }, false },  // b along a
		{ { 1, 0 }, { -1, 0 }, { -1, 0 }, false }, // b along c
		{ { 1, 0 }, { 0, 1 }, { 1, 0 }, true },    // c along a: any b
		{ { 1, 0 }, { 0, -1 }, { 2, 0 }, true },
		{ { -1, 0 }, { 0, -1 }, { 1, 0 }, true },  // across the negative x axis
		{ { -1, 0 }, { 0, 1 }, { 1, 0 }, false },
		{ { 0, -1 }, { -1, -1 }, { -1, 0 }, false },
		{ { -1, 0 }, { 0, -1 }, { 0, -2 }, false },
	};
	for (const auto& c : cases)
		EXPECT_EQ(Is_CCW_Between(c.a, c.b, c.c), c.between)
			<< "a (" << c.a.dx << "," << c.a.dy << ") b (" << c.b.dx << "," << c.b.dy << ") c (" << c.c.dx << ","
			<< c.c.dy << ")";
}

TEST(Geometry2, NormalizeKeepsAxisDirectionsExact)
{
	// (3, 4) has length 5 and becomes (0.6, 0.8). The zero vector has no direction and must come
	// back as zero, not as the NaN that a division by its length would give.
	const struct {
		Vector2 in, out;
	} cases[] = {
		{ { 0, -3 }, { 0, -1 } }, { { 5, 0 }, { 1, 0 } }, { { 0, 0 }, { 0, 0 } }, { { 3, 4 }, { 0.6, 0.8 } },
	};
	for (const auto& c : cases) {
		Vector2 n = Normalize(c.in);
		// EXPECT_DOUBLE_EQ allows a few units in the last place, which matters for 0.6 and 0.8
		// because neither has an exact binary form.
		EXPECT_DOUBLE_EQ(n.dx, c.out.dx);
		EXPECT_DOUBLE_EQ(n.dy, c.out.dy);
	}
}

TEST(Geometry2, SegmentMovesLeft)
{
	// Left is seen looking from p1 to p2, and a negative distance moves right. For (1, 1) to (4,
	// 5) the direction is (3, 4) with length 5, the left normal is (-0.8, 0.6), and a distance of
	// 5 adds (-4, 3) to both ends: (-3, 4) and (0, 8).
	const struct {
		Segment2 seg;
		double dist;
		Segment2 out;
	} cases[] = {
		{ { { 0, 0 }, { 10, 0 } }, 2, { { 0, 2 }, { 10, 2 } } },
		{ { { 0, 0 }, { 0, 5 } }, 1, { { -1, 0 }, { -1, 5 } } },
		{ { { 0, 0 }, { 10, 0 } }, -2, { { 0, -2 }, { 10, -2 } } },
		{ { { 1, 1 }, { 4, 5 } }, 5, { { -3, 4 }, { 0, 8 } } },
	};
	for (const auto& c : cases) {
		Segment2 out;
		MoveSegLeft(c.seg, c.dist, out);
		// Exact: axis-aligned moves must not pick up rounding.
		EXPECT_TRUE(same_points(Polygon2{ out.p1, out.p2 }, Polygon2{ c.out.p1, c.out.p2 }, 1e-12));
	}
	// The table leaves 1e-12 of slack; here the vertical move is repeated and two coordinates are
	// compared with none.
	Segment2 out;
	MoveSegLeft({ { 0, 0 }, { 0, 5 } }, 1, out);
	EXPECT_EQ(out.p1.x, -1.0);
	EXPECT_EQ(out.p2.y, 5.0);
}

TEST(Geometry2, TranslatorMapsRectanglesBothWays)
{
	// Forward carries the rectangle (0, 0)-(10, 10) onto (100, 200)-(200, 400), with a separate
	// scale for each axis: x by 10 and y by 20. So (5, 5) becomes (100 + 50, 200 + 100) = (150,
	// 300), and Reverse has to undo exactly that.
	CoordTranslator t = { { 0, 0 }, { 10, 10 }, { 100, 200 }, { 200, 400 } };
	Point2 f = t.Forward({ 5, 5 });
	EXPECT_DOUBLE_EQ(f.x, 150);
	EXPECT_DOUBLE_EQ(f.y, 300);
	Point2 r = t.Reverse(f);
	EXPECT_DOUBLE_EQ(r.x, 5);
	EXPECT_DOUBLE_EQ(r.y, 5);
	EXPECT_DOUBLE_EQ(t.Forward({ 10, 0 }).x, 200);
	// Going back, y = 400 is (400 - 200) / 20 = 10, the top of the first rectangle.
	EXPECT_DOUBLE_EQ(t.Reverse({ 100, 400 }).y, 10);
}

TEST(Geometry2, LargestInsetStartsAtTheFirstSideAndOnlyFalls)
{
	// One weight per side, where side i starts at vertex i; a null pointer gives all sides the
	// speed 1. The bottom is side 0 and moves at 2.
	const double bottom_heavy[] = { 2, 1, 1, 1 };
	const struct {
		const char* what;
		Polygon2 poly;
		const double* weights;
		bool closed;
		// The distance at which a shrinking side is used up. With right angles, a side of length l
		// between neighbours closing in at speeds a and b lasts for l / (a + b). In the weighted
		// square the bottom gives 1 / (1 + 1) = 0.5, then the right side gives 1 / (2 + 1) = 1/3
		// and lowers the result. In the clockwise square left points outwards, so the sides grow
		// and the result is 0.
		double inset;
	} cases[] = {
		{ "unit square", k_unit_square, nullptr, true, 0.5 },
		{ "unit square, bottom side moving twice as fast", k_unit_square, bottom_heavy, true, 1.0 / 3 },
		{ "2 x 1 rectangle", { { 0, 0 }, { 2, 0 }, { 2, 1 }, { 0, 1 } }, nullptr, true, 0.5 },
		{ "L starting at a convex corner", { { 0, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 }, { 1, 2 }, { 0, 2 } }, nullptr, true, 0.5 },
		// Its first side sits between a reflex and a convex corner and does not shrink: 0 stays.
		{ "L starting at its inner corner", { { 1, 1 }, { 1, 2 }, { 0, 2 }, { 0, 0 }, { 2, 0 }, { 2, 1 } }, nullptr, true, 0 },
		{ "clockwise square: no side shrinks", { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } }, nullptr, true, 0 },
		{ "open chain of one side", { { 0, 0 }, { 1, 0 } }, nullptr, false, 0 },
		{ "a single point", { { 0, 0 } }, nullptr, false, 0 },
		{ "nothing", {}, nullptr, true, 0 },
	};
	for (const auto& c : cases) EXPECT_NEAR(CalcMaxInset(c.poly, c.weights, c.closed), c.inset, 1e-6) << c.what;
}

TEST(Geometry2, ReducePolygonDropsNeedlessVertices)
{
	const struct {
		const char* what;
		Polygon2 in;
		// A vertex is dropped when its error, its angle and its side lengths all allow it. The
		// bend at (0.5, 0.1) passes the angle test, its cosine being 0.24 / 0.26 = 0.92 against
		// 0.9, but its squared distance from the line, 0.01, exceeds 1e-6, so it stays. With
		// min_len 0.6 the two sides of 0.5 protect their vertex. A side shorter than crush_len
		// loses its first vertex whatever the other limits say: (1, 0) goes because (1, 0.01) is
		// 0.01 away, under 0.05.
		double max_err_sq, min_cos, min_len, crush_len;
		Polygon2 out;
	} cases[] = {
		{ "middle of three collinear vertices", { { 0, 0 }, { 0.5, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }, 1e-6, 0.99, 0, 0,
		  k_unit_square },
		{ "a short side keeps its vertex", { { 0, 0 }, { 0.5, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }, 1e-6, 0.99, 0.6, 0,
		  { { 0, 0 }, { 0.5, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } } },
		{ "a bend beyond the error stays", { { 0, 0 }, { 0.5, 0.1 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }, 1e-6, 0.9, 0, 0,
		  { { 0, 0 }, { 0.5, 0.1 }, { 1, 0 }, { 1, 1 }, { 0, 1 } } },
		{ "a crushed vertex goes whatever the angle", { { 0, 0 }, { 1, 0 }, { 1, 0.01 }, { 1, 1 }, { 0, 1 } }, 0, 1, 0, 0.05,
		  { { 0, 0 }, { 1, 0.01 }, { 1, 1 }, { 0, 1 } } },
		{ "never below three vertices", { { 0, 0 }, { 1, 0 }, { 2, 0 } }, 1, -1, 0, 10, { { 0, 0 }, { 1, 0 }, { 2, 0 } } },
		{ "a crushed square stops at three", k_unit_square, 0, 1, 0, 10, { { 1, 0 }, { 1, 1 }, { 0, 1 } } },
	};
	for (const auto& c : cases) {
		// ReducePolygon edits the polygon in place, so it works on a copy of the constant case.
		Polygon2 p = c.in;
		ReducePolygon(p, c.max_err_sq, c.min_cos, c.min_len, c.crush_len);
		// Compared with no tolerance: the vertices that remain have to be the original ones, not
		// recalculated.
		EXPECT_TRUE(same_points(p, c.out, 0)) << c.what;
	}
}

namespace {
// Filled by note_spike, and its address also serves as the ref argument, so one object shows both
// which vertices were reported and that the pointer was passed through.
std::vector<int> g_spikes;
// Has the signature InsetPolygon expects of its callback: the index of the input vertex and the
// caller's own pointer, which must arrive unchanged.
void note_spike(int index, void* ref)
{
	EXPECT_EQ(ref, &g_spikes);
	g_spikes.push_back(index);
}
} // namespace

TEST(Geometry2, InsetPolygon)
{
	const double bottom_heavy[] = { 2, 1, 1, 1 };
	const struct {
		const char* what;
		Polygon2 in;
		const double* weights;
		// Each side moves left by dist times its weight: the bottom side with weight 2 rises by
		// 0.2 while the others move 0.1.
		double dist;
		bool closed;
		// Output positions do not match input positions. A vertex between collinear sides gives no
		// point, so five vertices give four, and a chain turning back gives two. For (0, 0), (2,
		// 0), (0, 0) at distance 1 the sides move to y = 1 and y = -1 and cannot meet; the end is
		// squared off one unit past x = 2, at (3, 1) and (3, -1), and vertex 1 is reported as a
		// spike.
		Polygon2 out;
		std::vector<int> spikes;
	} cases[] = {
		{ "unit square", k_unit_square, nullptr, 0.1, true, { { 0.1, 0.1 }, { 0.9, 0.1 }, { 0.9, 0.9 }, { 0.1, 0.9 } }, {} },
		{ "weighted bottom side", k_unit_square, bottom_heavy, 0.1, true,
		  { { 0.1, 0.2 }, { 0.9, 0.2 }, { 0.9, 0.9 }, { 0.1, 0.9 } }, {} },
		{ "L shape", { { 0, 0 }, { 2, 0 }, { 2, 1 }, { 1, 1 }, { 1, 2 }, { 0, 2 } }, nullptr, 0.25, true,
		  { { 0.25, 0.25 }, { 1.75, 0.25 }, { 1.75, 0.75 }, { 0.75, 0.75 }, { 0.75, 1.75 }, { 0.25, 1.75 } }, {} },
		{ "open chain turning back: a square end", { { 0, 0 }, { 2, 0 }, { 0, 0 } }, nullptr, 1, false,
		  { { 0, 1 }, { 3, 1 }, { 3, -1 }, { 0, -1 } }, { 1 } },
		{ "a vertex between collinear sides gives no point", { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 2, 1 }, { 0, 1 } }, nullptr,
		  0.1, true, { { 0.1, 0.1 }, { 1.9, 0.1 }, { 1.9, 0.9 }, { 0.1, 0.9 } }, {} },
		{ "open chain", { { 0, 0 }, { 1, 0 }, { 1, 1 } }, nullptr, 0.5, false, { { 0, 0.5 }, { 0.5, 0.5 }, { 0.5, 1 } }, {} },
	};
	for (const auto& c : cases) {
		// Without this the spikes of the previous case would count towards this one.
		g_spikes.clear();
		Polygon2 out = { { 9, 9 } };
		InsetPolygon(c.in, c.weights, c.dist, c.closed, out, note_spike, &g_spikes);
		EXPECT_TRUE(same_points(out, c.out)) << c.what;
		EXPECT_EQ(g_spikes, c.spikes) << c.what;
	}
	Polygon2 out;
	InsetPolygon({ { 0, 0 }, { 2, 0 }, { 0, 0 } }, nullptr, 1, false, out, nullptr, nullptr); // no callback
	EXPECT_EQ(out.size(), 4u);
}

// ---- space: strips ---------------------------------------------------------------------------

TEST(Geometry3, LongerSideOfTheFirstQuad)
{
	// A strip alternates between its two sides: points 0 and 2 lie on the plus side, 1 and 3 on
	// the minus side. In these cases the result is the plus length less the minus length: 0.5 - 1
	// = -0.5 in the second and 1 - 0.5 = 0.5 in the third.
	const struct {
		std::vector<Point3> q;
		double longer;
	} cases[] = {
		{ { { 0, 0, 0 }, { 0, 1, 0 }, { 1, 0, 0 }, { 1, 1, 0 } }, 0 },
		{ { { 0.5, 0, 0 }, { 0, 1, 0 }, { 1, 0, 0 }, { 1, 1, 0 } }, -0.5 }, // the minus side reaches further
		{ { { 0, 0, 0 }, { 0.5, 1, 0 }, { 1, 0, 0 }, { 1, 1, 0 } }, 0.5 },
	};
	for (const auto& c : cases) EXPECT_NEAR(LongerSideOfQuad(c.q), c.longer, 1e-12);
}

TEST(Geometry3, ReverseQuadStripSwapsEveryPairsSides)
{
	// The whole list comes back to front. That reverses the direction of travel and also swaps the
	// points within each pair, so the plus side stays on the same hand of the new direction.
	std::vector<Point3> s = { { 0, 0, 0 }, { 0, 1, 0 }, { 1, 0, 0 }, { 1, 1, 0 } };
	ReverseQuadStrip(s);
	EXPECT_TRUE(same_points(s, { { 1, 1, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 } }, 0));
}

TEST(Geometry3, ChainToQuadStrip)
{
	// Each chain point gives a pair, right side first and then left, as seen from above. In the
	// left turn the right edges y = -1 and x = 2 meet at (2, -1) and the left edges y = 1 and x =
	// 0 meet at (0, 1). Where the chain turns straight back the edges do not meet, so that point
	// gives two pairs, the second with its sides exchanged, and three points make a strip of
	// eight.
	const struct {
		const char* what;
		std::vector<Point3> chain;
		std::vector<Point3> strip;
	} cases[] = {
		{ "straight", { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 } },
		  { { 0, -1, 0 }, { 0, 1, 0 }, { 1, -1, 0 }, { 1, 1, 0 }, { 2, -1, 0 }, { 2, 1, 0 } } },
		{ "left turn: outer and inner corner", { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 } },
		  { { 0, -1, 0 }, { 0, 1, 0 }, { 2, -1, 0 }, { 0, 1, 0 }, { 2, 1, 0 }, { 0, 1, 0 } } },
		{ "turning back", { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 0, 0 } },
		  { { 0, -1, 0 }, { 0, 1, 0 }, { 1, -1, 0 }, { 1, 1, 0 }, { 1, 1, 0 }, { 1, -1, 0 }, { 0, 1, 0 }, { 0, -1, 0 } } },
		{ "two points", { { 0, 0, 5 }, { 0, 3, 5 } }, { { 1, 0, 5 }, { -1, 0, 5 }, { 1, 3, 5 }, { -1, 3, 5 } } },
	};
	for (const auto& c : cases) {
		std::vector<Point3> strip = { { 9, 9, 9 } };
		// One up vector and one width for each chain point. The width is the full one: 2 puts each
		// edge 1 away from the chain.
		ChainToQuadStrip(c.chain, std::vector<Vector3>(c.chain.size(), k_up), std::vector<double>(c.chain.size(), 2), strip);
		EXPECT_TRUE(same_points(strip, c.strip, 1e-12)) << c.what;
	}
	// A single point has no direction to build a strip along; the output keeps its old content and
	// is not cleared.
	std::vector<Point3> strip = { { 9, 9, 9 } };
	ChainToQuadStrip({ { 0, 0, 0 } }, { k_up }, { 2 }, strip);
	EXPECT_TRUE(same_points(strip, { { 9, 9, 9 } }, 0));
}

TEST(Geometry3, RemoveFromQuadStrip)
{
	// Three cross-sections along x, plus side at y = -1.
	const std::vector<Point3> straight = { { 0, -1, 0 }, { 0, 1, 0 }, { 1, -1, 0 }, { 1, 1, 0 }, { 2, -1, 0 }, { 2, 1, 0 } };
	// The plus side starts half a unit later; a square cut evens it.
	const std::vector<Point3> slanted = { { 0.5, -1, 0 }, { 0, 1, 0 }, { 2, -1, 0 }, { 2, 1, 0 } };
	// The cut pair belongs to both pieces: cutting 0.5 off the front ends removed and starts left
	// with the points at x = 0.5. A cut that falls on an existing cross-section adds no second
	// pair there. Cutting from the back lists the removed piece from the old end inwards, with its
	// sides exchanged. In the square cut the plus side starts at x = 0.5 and the minus side at 0;
	// 0.5 is measured from the later start, so both are cut at x = 1.
	const struct {
		const char* what;
		std::vector<Point3> strip;
		double dist;
		bool square, back;
		std::vector<Point3> left, removed;
	} cases[] = {
		{ "half a unit off the front", straight, 0.5, false, false,
		  { { 0.5, -1, 0 }, { 0.5, 1, 0 }, { 1, -1, 0 }, { 1, 1, 0 }, { 2, -1, 0 }, { 2, 1, 0 } },
		  { { 0, -1, 0 }, { 0, 1, 0 }, { 0.5, -1, 0 }, { 0.5, 1, 0 } } },
		{ "a cut on a cross-section", straight, 1, false, false,
		  { { 1, -1, 0 }, { 1, 1, 0 }, { 2, -1, 0 }, { 2, 1, 0 } },
		  { { 0, -1, 0 }, { 0, 1, 0 }, { 1, -1, 0 }, { 1, 1, 0 } } },
		{ "half a unit off the back", straight, 0.5, false, true,
		  { { 0, -1, 0 }, { 0, 1, 0 }, { 1, -1, 0 }, { 1, 1, 0 }, { 1.5, -1, 0 }, { 1.5, 1, 0 } },
		  { { 2, 1, 0 }, { 2, -1, 0 }, { 1.5, 1, 0 }, { 1.5, -1, 0 } } },
		{ "square cut of a slanted start", slanted, 0.5, true, false,
		  { { 1, -1, 0 }, { 1, 1, 0 }, { 2, -1, 0 }, { 2, 1, 0 } },
		  { { 0.5, -1, 0 }, { 0, 1, 0 }, { 1, -1, 0 }, { 1, 1, 0 } } },
		{ "nothing to cut", straight, 0, false, false, straight, {} },
		{ "longer than either side", straight, 5, false, false, straight, {} },
		{ "fewer than four points", { { 0, 0, 0 }, { 0, 1, 0 }, { 1, 0, 0 } }, 0.5, false, false,
		  { { 0, 0, 0 }, { 0, 1, 0 }, { 1, 0, 0 } }, {} },
	};
	for (const auto& c : cases) {
		// When nothing can be cut (zero distance, a distance beyond both sides, fewer than four
		// points) the strip stays as it was, but removed must still be emptied of this marker.
		std::vector<Point3> strip = c.strip, removed = { { 9, 9, 9 } };
		if (c.back)
			RemoveFromQuadStripBack(strip, c.dist, removed, c.square);
		else
			RemoveFromQuadStripFront(strip, c.dist, removed, c.square);
		EXPECT_TRUE(same_points(strip, c.left)) << c.what;
		EXPECT_TRUE(same_points(removed, c.removed)) << c.what;
	}
}

// ---- space: moves and insets ------------------------------------------------------------------

TEST(Geometry3, MovesAndInsetsSeenFromAbove)
{
	// In space, left depends on the side one looks from, so the up vector is passed as well. With
	// z up, moving a segment along x by 2 raises its y by 2.
	Segment3 out;
	MoveSegLeft({ { 0, 0, 0 }, { 10, 0, 0 } }, 2, out, k_up);
	EXPECT_TRUE(same_points(Polygon3{ out.p1, out.p2 }, { { 0, 2, 0 }, { 10, 2, 0 } }, 0));

	const Polygon3 square = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
	// The same figures as in the plane test, laid at z = 0; the space version has to agree in the
	// order and number of points, including the two points at a turn back.
	const struct {
		const char* what;
		Polygon3 in;
		double dist;
		bool closed;
		Polygon3 out;
	} cases[] = {
		{ "unit square", square, 0.1, true, { { 0.1, 0.1, 0 }, { 0.9, 0.1, 0 }, { 0.9, 0.9, 0 }, { 0.1, 0.9, 0 } } },
		{ "open chain turning back", { { 0, 0, 0 }, { 2, 0, 0 }, { 0, 0, 0 } }, 1, false,
		  { { 0, 1, 0 }, { 3, 1, 0 }, { 3, -1, 0 }, { 0, -1, 0 } } },
		{ "collinear sides", { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 }, { 2, 1, 0 }, { 0, 1, 0 } }, 0.1, true,
		  { { 0.1, 0.1, 0 }, { 1.9, 0.1, 0 }, { 1.9, 0.9, 0 }, { 0.1, 0.9, 0 } } },
	};
	for (const auto& c : cases) {
		Polygon3 got = { { 9, 9, 9 } };
		InsetPolygon(c.in, nullptr, c.dist, c.closed, k_up, got);
		EXPECT_TRUE(same_points(got, c.out)) << c.what;
	}
	const double bottom_heavy[] = { 2, 1, 1, 1 };
	Polygon3 got;
	InsetPolygon(square, bottom_heavy, 0.1, true, k_up, got);
	EXPECT_TRUE(same_points(got, { { 0.1, 0.2, 0 }, { 0.9, 0.2, 0 }, { 0.9, 0.9, 0 }, { 0.1, 0.9, 0 } }));
}

// ---- spheres ------------------------------------------------------------------------------------

TEST(Geometry3, BoundingSpheresGrow)
{
	const Sphere3 unit = { { 0, 0, 0 }, 1 };
	// Spheres hold the squared radius, and 0 marks an empty one. For the two apart, with radius 1
	// and centres at x = 0 and x = 4, the span runs from -1 to 5, so the new centre is at 2 and
	// the radius is 3, stored as 9.
	const struct {
		const char* what;
		Sphere3 io, s;
		Sphere3 out;
	} to_sphere[] = {
		{ "empty s changes nothing", unit, { { 5, 5, 5 }, 0 }, unit },
		{ "empty io becomes s", { { 1, 2, 3 }, 0 }, { { 5, 5, 5 }, 4 }, { { 5, 5, 5 }, 4 } },
		{ "s inside io changes nothing", { { 0, 0, 0 }, 9 }, { { 1, 0, 0 }, 1 }, { { 0, 0, 0 }, 9 } },
		{ "io inside s becomes s", { { 1, 0, 0 }, 1 }, { { 0, 0, 0 }, 9 }, { { 0, 0, 0 }, 9 } },
		{ "two apart", unit, { { 4, 0, 0 }, 1 }, { { 2, 0, 0 }, 9 } },
	};
	for (const auto& c : to_sphere) {
		Sphere3 io = c.io;
		ExtendBoundingSphereToSphere(c.s, io);
		EXPECT_TRUE(near(io.center, c.out.center, 1e-12)) << c.what << " " << show(io.center);
		EXPECT_NEAR(io.radius_sq, c.out.radius_sq, 1e-12) << c.what;
	}

	// A point inside or on the surface changes nothing. For (3, 0, 0) the sphere keeps its far
	// side at x = -1 and stretches to 3: centre 1, radius 2, squared radius 4.
	const struct {
		const char* what;
		Point3 p;
		Sphere3 out;
	} to_point[] = {
		{ "inside", { 0.5, 0, 0 }, unit },
		{ "on the surface", { 0, 1, 0 }, unit },
		{ "outside", { 3, 0, 0 }, { { 1, 0, 0 }, 4 } },
	};
	for (const auto& c : to_point) {
		Sphere3 io = unit;
		ExtendBoundingSphereToPt(c.p, io);
		EXPECT_TRUE(near(io.center, c.out.center, 1e-12)) << c.what;
		EXPECT_NEAR(io.radius_sq, c.out.radius_sq, 1e-12) << c.what;
	}
	// The other variant gives the same kind of growth: from z = 1 down to -3, so the centre is at
	// -1 and the squared radius is 4.
	Sphere3 io = unit;
	ExtendBoundingSphereToPt1({ 0, 0, -3 }, io);
	EXPECT_TRUE(near(io.center, { 0, 0, -1 }, 1e-12));
	EXPECT_NEAR(io.radius_sq, 4, 1e-12);
}

TEST(Geometry3, FastBoundingSphereHoldsEveryPoint)
{
	// An empty list must leave the sphere as it was, so callers cannot rely on it being reset.
	Sphere3 s = { { 7, 7, 7 }, 3 };
	FastBoundingSphere({}, s);
	EXPECT_TRUE(near(s.center, { 7, 7, 7 }, 0));
	EXPECT_EQ(s.radius_sq, 3);

	// A single point gives a squared radius of 0, the value that ExtendBoundingSphereToSphere
	// takes as empty.
	FastBoundingSphere({ { 1, 2, 3 } }, s);
	EXPECT_TRUE(near(s.center, { 1, 2, 3 }, 0));
	EXPECT_EQ(s.radius_sq, 0);

	// Sorted by y: the lowest and highest points set the start, (3, 1, 0) grows it.
	const std::vector<Point3> pts = { { 0, 2, 0 }, { 3, 1, 0 }, { 0, 0, 0 }, { 1, 1, 0 } };
	// The lowest point (0, 0, 0) and the highest (0, 2, 0) give centre (0, 1, 0) and radius 1. (3,
	// 1, 0) is 3 away, so the span along x becomes -1 to 3: centre (1, 1, 0), radius 2.
	FastBoundingSphere(pts, s);
	EXPECT_TRUE(near(s.center, { 1, 1, 0 }, 1e-12)) << show(s.center);
	EXPECT_NEAR(s.radius_sq, 4, 1e-12);
	for (const Point3& p : pts) {
		double d2 = (p.x - s.center.x) * (p.x - s.center.x) + (p.y - s.center.y) * (p.y - s.center.y) +
		            (p.z - s.center.z) * (p.z - s.center.z);
		// (3, 1, 0) lies right on the surface, with a squared distance of 4, so a little slack is
		// left for rounding.
		EXPECT_LE(d2, s.radius_sq + 1e-12) << show(p);
	}
}

// ---- polygons and lines in space -------------------------------------------------------------

TEST(Geometry3, PointInConvexPolygon)
{
	const Polygon3 ccw = { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } };
	const Polygon3 cw = { { 0, 0, 0 }, { 0, 2, 0 }, { 2, 2, 0 }, { 2, 0, 0 } };
	// The first three vertices lie on one line.
	const Polygon3 straight_start = { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } };
	// The winding does not matter, a point on an edge counts as inside, and height off the
	// polygon's plane is ignored, as z = 7 shows. Three collinear vertices at the start give no
	// plane by themselves, yet the answers must still be right. A polygon with no area contains
	// nothing, not even a point on its own line.
	const struct {
		const char* what;
		Polygon3 poly;
		Point3 p;
		bool inside;
	} cases[] = {
		{ "inside", ccw, { 1, 1, 0 }, true },
		{ "inside, clockwise", cw, { 1, 1, 0 }, true },
		{ "outside", ccw, { 3, 1, 0 }, false },
		{ "outside, clockwise", cw, { 1, -1, 0 }, false },
		{ "on an edge", ccw, { 2, 1, 0 }, true },
		{ "above the inside", ccw, { 1, 1, 7 }, true },
		{ "straight start, inside", straight_start, { 1, 1, 0 }, true },
		{ "straight start, outside", straight_start, { 5, 5, 0 }, false },
		{ "straight start, below", straight_start, { 1, -1, 0 }, false },
		{ "two vertices", { { 0, 0, 0 }, { 2, 0, 0 } }, { 1, 0, 0 }, false },
		{ "all on one line", { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 } }, { 5, 5, 0 }, false },
	};
	for (const auto& c : cases) EXPECT_EQ(PointInPolygon3(c.poly, c.p), c.inside) << c.what;
}

TEST(Geometry3, LinesMeetAroundAJunction)
{
	// Lines are given as a point and a direction. In the second call x = 2 comes from the line
	// along y, y = 3 from the line along x, and z = 2 from the junction, not from the lines' own
	// heights of 1 and 4.
	Point3 out = { 9, 9, 9 };
	// The x axis and a line along y at height 5: the height is projected away.
	EXPECT_TRUE(IntersectLinesAroundJunction({ { 0, 0, 0 }, { 1, 0, 0 } }, { { 0, 0, 5 }, { 0, 1, 0 } }, { 0, 0, 0 }, out));
	EXPECT_TRUE(near(out, { 0, 0, 0 }, 1e-12)) << show(out);
	EXPECT_TRUE(IntersectLinesAroundJunction({ { 0, 3, 1 }, { 1, 0, 0 } }, { { 2, 0, 4 }, { 0, 1, 0 } }, { 0, 0, 2 }, out));
	EXPECT_TRUE(near(out, { 2, 3, 2 }, 1e-12)) << show(out);
	// Parallel lines have no meeting point and give false, even though their directions differ in
	// length.
	EXPECT_FALSE(IntersectLinesAroundJunction({ { 0, 0, 0 }, { 1, 0, 0 } }, { { 0, 1, 0 }, { 2, 0, 0 } }, { 0, 0, 0 }, out));
}

TEST(Geometry3, BezierPolylines)
{
	const Point3 p1 = { 0, 0, 0 }, p2 = { 4, 0, 0 }, c1 = { 0, 4, 0 }, c2 = { 4, 4, 0 };
	// With n segments there are up to n - 1 points between the ends. At t = 1/4 the cubic gives x
	// = 0.5625 + 0.0625 = 0.625 and y = 1.6875 + 0.5625 = 2.25. That point is about 2.34 from p1,
	// so near1 = 2.5 leaves it out, while (2, 3) at about 3.61 stays. An absent control point
	// falls on its own end: without c2 the middle has y = 0.375 * 4 = 1.5. A straight curve comes
	// back as its two ends, whatever the segment count.
	const struct {
		const char* what;
		bool has_c1, has_c2;
		Point3 c1, c2;
		int segments;
		double near1, near2;
		std::vector<Point3> out;
	} cases[] = {
		{ "no control points", false, false, c1, c2, 8, 0, 0, { p1, p2 } },
		{ "control points on the line", true, true, { 1, 0, 0 }, { 3, 0, 0 }, 8, 0, 0, { p1, p2 } },
		{ "four segments", true, true, c1, c2, 4, 0, 0, { p1, { 0.625, 2.25, 0 }, { 2, 3, 0 }, { 3.375, 2.25, 0 }, p2 } },
		{ "points near the ends left out", true, true, c1, c2, 4, 2.5, 2.5, { p1, { 2, 3, 0 }, p2 } },
		{ "one segment", true, true, c1, c2, 1, 0, 0, { p1, p2 } },
		{ "only the first control point", true, false, c1, c2, 2, 0, 0, { p1, { 2, 1.5, 0 }, p2 } },
	};
	for (const auto& c : cases) {
		std::vector<Point3> out = { { 9, 9, 9 } };
		BezierCurve(p1, p2, c.has_c1, c.has_c2, c.c1, c.c2, c.segments, c.near1, c.near2, out);
		EXPECT_TRUE(same_points(out, c.out, 1e-6)) << c.what;
	}
}

TEST(Geometry3, ClipToHalfPlane)
{
	const Polygon3 square = { { 0, 0, 0 }, { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 } };
	// A normal and an offset; the kept side is where the dot product of normal and point is at
	// most the offset, here x <= 1.
	const Plane3 x_le_1 = { { 1, 0, 0 }, 1 };
	// The output follows the input's order, so a polygon starting outside begins at the first
	// crossing back in, (1, 2, 0). Vertices on the plane count as kept: merely touching it changes
	// nothing, and a cut through a vertex lists that vertex once.
	const struct {
		const char* what;
		Polygon3 in;
		Plane3 plane;
		Polygon3 out;
	} cases[] = {
		{ "crossing: the kept part with both crossing points", square, x_le_1,
		  { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 2, 0 }, { 0, 2, 0 } } },
		{ "crossing, starting outside", { { 2, 0, 0 }, { 2, 2, 0 }, { 0, 2, 0 }, { 0, 0, 0 } }, x_le_1,
		  { { 1, 2, 0 }, { 0, 2, 0 }, { 0, 0, 0 }, { 1, 0, 0 } } },
		{ "wholly kept", square, { { 1, 0, 0 }, 5 }, square },
		{ "wholly outside", square, { { 1, 0, 0 }, -1 }, {} },
		{ "an edge on the plane comes back unchanged", square, { { 1, 0, 0 }, 2 }, square },
		{ "one vertex on the plane comes back unchanged", { { 0, 0, 0 }, { 2, 1, 0 }, { 0, 2, 0 } }, { { 1, 0, 0 }, 2 },
		  { { 0, 0, 0 }, { 2, 1, 0 }, { 0, 2, 0 } } },
		{ "cut through a vertex", { { 0, 0, 0 }, { 2, 0, 0 }, { 1, 2, 0 } }, x_le_1,
		  { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 2, 0 } } },
		{ "nothing", {}, x_le_1, {} },
	};
	for (const auto& c : cases) {
		// The marker must also vanish when nothing is kept or the input is empty.
		Polygon3 out = { { 9, 9, 9 } };
		ClipToHalfPlane3(c.in, c.plane, out);
		EXPECT_TRUE(same_points(out, c.out, 0)) << c.what;
	}
}
