// Plane and space geometry.
//
//   vector helpers .............. arithmetic, Normalize, mid points, meeting points
//   plane ....................... Is_CCW_Between, CoordTranslator, MoveSegLeft,
//                                 CalcMaxInset, ReducePolygon, InsetPolygon
//   quad strips ................. LongerSideOfQuad, ReverseQuadStrip, ChainToQuadStrip,
//                                 RemoveFromQuadStripFront / Back
//   spheres ..................... ExtendBoundingSphereTo*, FastBoundingSphere
//   polygons and lines in space . PointInPolygon3, IntersectLinesAroundJunction,
//                                 BezierCurve, ClipToHalfPlane3
#include "Geometry/geometry.h"

#include <algorithm>
#include <cmath>

const double PI2 = 6.283185307179586;
static const double k_pi = 3.141592653589793;

// ---- vector helpers ------------------------------------------------------------------

static Vector2 operator-(const Point2& a, const Point2& b) { return { a.x - b.x, a.y - b.y }; }
static Point2 operator+(const Point2& p, const Vector2& v) { return { p.x + v.dx, p.y + v.dy }; }
static Vector2 operator*(const Vector2& v, double s) { return { v.dx * s, v.dy * s }; }
static double dot(const Vector2& a, const Vector2& b) { return a.dx * b.dx + a.dy * b.dy; }
static bool operator==(const Point2& a, const Point2& b) { return a.x == b.x && a.y == b.y; }

static Vector3 operator-(const Point3& a, const Point3& b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
static Point3 operator+(const Point3& p, const Vector3& v) { return { p.x + v.dx, p.y + v.dy, p.z + v.dz }; }
static Point3 operator-(const Point3& p, const Vector3& v) { return { p.x - v.dx, p.y - v.dy, p.z - v.dz }; }
static Vector3 operator*(const Vector3& v, double s) { return { v.dx * s, v.dy * s, v.dz * s }; }
static Vector3 operator+(const Vector3& a, const Vector3& b) { return { a.dx + b.dx, a.dy + b.dy, a.dz + b.dz }; }
static double dot(const Vector3& a, const Vector3& b) { return a.dx * b.dx + a.dy * b.dy + a.dz * b.dz; }
static Vector3 cross(const Vector3& a, const Vector3& b)
{
	return { a.dy * b.dz - a.dz * b.dy, a.dz * b.dx - a.dx * b.dz, a.dx * b.dy - a.dy * b.dx };
}
static Vector3 as_vec(const Point3& p) { return { p.x, p.y, p.z }; }
static bool operator==(const Point3& a, const Point3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
static bool operator==(const Vector3& a, const Vector3& b) { return a.dx == b.dx && a.dy == b.dy && a.dz == b.dz; }
static bool is_zero(const Vector3& v) { return v.dx == 0 && v.dy == 0 && v.dz == 0; }
static double len_sq(const Vector3& v) { return dot(v, v); }

static double sign_of(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

Vector2 Normalize(const Vector2& v)
{
	if (v.dx == 0) return { 0, sign_of(v.dy) };
	if (v.dy == 0) return { sign_of(v.dx), 0 };
	double l = std::sqrt(dot(v, v));
	return l != 0 ? Vector2{ v.dx / l, v.dy / l } : v;
}

Vector3 Normalize(const Vector3& v)
{
	double l = std::sqrt(len_sq(v));
	return l != 0 ? v * (1.0 / l) : v;
}

// Per coordinate exact where the two agree.
static double mix(double a, double b, double t) { return a == b ? a : a * (1 - t) + b * t; }

static Point3 mid(const Point3& a, const Point3& b)
{
	return { mix(a.x, b.x, 0.5), mix(a.y, b.y, 0.5), mix(a.z, b.z, 0.5) };
}

Point3 Segment3::MidpointAt(double t) const
{
	if (t == 0) return p1;
	if (t == 1) return p2;
	return { mix(p1.x, p2.x, t), mix(p1.y, p2.y, t), mix(p1.z, p2.z, t) };
}

bool lesser_y_then_x_then_z::operator()(const Point3& a, const Point3& b) const
{
	if (a.y != b.y) return a.y < b.y;
	if (a.x != b.x) return a.x < b.x;
	return a.z < b.z;
}

// The line where the planes (na, da) and (nb, db) meet; false when parallel.
static bool planes_meet(const Vector3& na, double da, const Vector3& nb, double db, Line3& out)
{
	double a = dot(na, na), b = dot(nb, nb), c = dot(na, nb);
	double det = a * b - c * c;
	if (det == 0) return false;
	Vector3 p = na * ((b * da - c * db) / det) + nb * ((a * db - c * da) / det);
	out.p = { p.dx, p.dy, p.dz };
	out.v = cross(na, nb);
	return true;
}

// Where the line meets the plane (m, e); false when they are parallel.
static bool line_meets_plane(const Line3& l, const Vector3& m, double e, Point3& out)
{
	double den = dot(m, l.v);
	if (den == 0) return false;
	out = l.p + l.v * ((e - dot(m, as_vec(l.p))) / den);
	return true;
}

// ---- plane ---------------------------------------------------------------------------

// Directions are compared in single precision, then widened.
static double angle_of(const Vector2& v) { return (double)atan2f((float)v.dy, (float)v.dx); }

bool Is_CCW_Between(const Vector2& a, const Vector2& b, const Vector2& c)
{
	double ta = angle_of(a), tb = angle_of(b), tc = angle_of(c);
	if (ta == tc) return true;
	if (ta <= -k_pi) ta += PI2;
	if (tb <= -k_pi) tb += PI2;
	if (tc <= -k_pi) tc += PI2;
	if (ta > tb) tb += PI2;
	if (ta > tc) tc += PI2;
	return tb > ta && tc > tb;
}

Point2 CoordTranslator::Forward(Point2 p) const
{
	return { dst_min.x + (p.x - src_min.x) * (dst_max.x - dst_min.x) / (src_max.x - src_min.x),
	         dst_min.y + (p.y - src_min.y) * (dst_max.y - dst_min.y) / (src_max.y - src_min.y) };
}

Point2 CoordTranslator::Reverse(Point2 p) const
{
	return { src_min.x + (p.x - dst_min.x) * (src_max.x - src_min.x) / (dst_max.x - dst_min.x),
	         src_min.y + (p.y - dst_min.y) * (src_max.y - src_min.y) / (dst_max.y - dst_min.y) };
}

void MoveSegLeft(const Segment2& seg, double dist, Segment2& out)
{
	Vector2 d = seg.p2 - seg.p1;
	Vector2 n = Normalize(Vector2{ -d.dy, d.dx }) * dist;
	out.p1 = seg.p1 + n;
	out.p2 = seg.p2 + n;
}

static double weight_of(const double* weights, size_t side) { return weights ? weights[side] : 1.0; }

// The inner angle at a corner from the incoming and outgoing directions, in (-pi, pi].
static double corner_angle(const Vector2& in, const Vector2& out)
{
	double a = k_pi - (angle_of(out) - angle_of(in));
	return a > k_pi ? a - PI2 : a;
}

double CalcMaxInset(const Polygon2& poly, const double* weights, bool closed)
{
	const size_t n = poly.size();
	const size_t m = closed ? n : (n ? n - 1 : 0);
	if (m < 1) return 0;
	double best = 0;
	for (size_t i = 0; i < m; ++i) {
		size_t j = (i + 1) % n, h = (i + n - 1) % n, k = (i + 2) % n;
		double A = corner_angle(poly[i] - poly[h], poly[j] - poly[i]);
		double B = corner_angle(poly[j] - poly[i], poly[k] - poly[j]);
		double w = weight_of(weights, i), wh = weight_of(weights, h), wj = weight_of(weights, j);
		double rate = 0;
		// An open chain has no corner before its first side and none after its last.
		if (closed || i != 0) rate += w * std::cos(A) / std::sin(A) + wh / std::sin(A);
		if (closed || i != m - 1) rate += w * std::cos(B) / std::sin(B) + wj / std::sin(B);
		// The first side sets the result and later sides can only lower it, so a first side that
		// does not shrink leaves 0, which is always safe.
		if (!(rate > 0)) {
			if (i == 0) return 0;
			continue;
		}
		Vector2 side = poly[j] - poly[i];
		double L = std::sqrt(dot(side, side)) / rate;
		if (i == 0 || L < best) best = L;
	}
	return best;
}

// Squared distance of p from the line through a and b (from a when they coincide).
static double dist_sq_to_line(const Point2& p, const Point2& a, const Point2& b)
{
	Vector2 ab = b - a, ap = p - a;
	double l2 = dot(ab, ab);
	if (l2 == 0) return dot(ap, ap);
	double c = ab.dx * ap.dy - ab.dy * ap.dx;
	return c * c / l2;
}

void ReducePolygon(Polygon2& poly, double max_err_sq, double min_cos, double min_len, double crush_len)
{
	const double crush_sq = crush_len * crush_len, min_sq = min_len * min_len;
	for (bool removed = true; removed;) {
		removed = false;
		for (size_t idx = 0; idx < poly.size(); ++idx) {
			const size_t n = poly.size();
			if (n <= 3) return; // a polygon keeps at least three vertices
			const Point2 prev = poly[(idx + n - 1) % n], cur = poly[idx], next = poly[(idx + 1) % n];
			Vector2 d1 = cur - prev, d2 = next - cur;
			bool drop;
			if (crush_sq > dot(d1, d1) || crush_sq > dot(d2, d2))
				drop = true;
			else if (dot(d1, d1) <= min_sq || dot(d2, d2) <= min_sq)
				drop = false;
			else
				drop = max_err_sq > dist_sq_to_line(cur, prev, next) && dot(Normalize(d1), Normalize(d2)) > min_cos;
			// The vertex that moves into a removed one's place waits for the next pass.
			if (drop) {
				poly.erase(poly.begin() + idx);
				removed = true;
			}
		}
	}
}

// The inset shared by the plane and the space form. S is the segment type;
// move(side, dist) moves a segment to its left, join(Mk, Mp, out) appends the
// meeting point of two moved sides (or nothing), spike(index) is told where
// the two points of a spike went.
template <class P, class S, class Move, class Join, class Spike>
static void inset_sides(const std::vector<P>& in, const double* weights, double dist, bool closed,
                        std::vector<P>& out, Move move, Join join, Spike spike)
{
	out.clear();
	const size_t n = in.size();
	std::vector<S> moved(n);
	for (size_t i = 0; i < n; ++i) moved[i] = move(S{ in[i], in[(i + 1) % n] }, dist * weight_of(weights, i));
	int spikes = 0;
	for (size_t k = 0; k < n; ++k) {
		const size_t p = (k + n - 1) % n;
		if (!closed && k == 0) {
			out.push_back(moved[0].p1);
		} else if (!closed && k == n - 1) {
			out.push_back(moved[p].p2);
		} else if (in[p] == in[(k + 1) % n]) {
			// The chain turns back on itself at vertex k: a square end.
			S cap = move(S{ moved[p].p2, moved[k].p1 }, dist * weight_of(weights, k));
			out.push_back(cap.p1);
			out.push_back(cap.p2);
			spike((int)k + spikes);
			++spikes;
		} else {
			join(moved[k], moved[p], out);
		}
	}
}

void InsetPolygon(const Polygon2& in, const double* weights, double dist, bool closed, Polygon2& out,
                  void (*cb)(int, void*), void* ref)
{
	auto move = [](const Segment2& s, double d) {
		Segment2 r;
		MoveSegLeft(s, d, r);
		return r;
	};
	// The lines as A x + B y + C = 0; parallel lines give no point.
	auto join = [](const Segment2& s1, const Segment2& s2, Polygon2& o) {
		double A1 = s1.p1.y - s1.p2.y, B1 = s1.p2.x - s1.p1.x;
		double C1 = (s1.p2.y - s1.p1.y) * s1.p1.x - s1.p1.y * (s1.p2.x - s1.p1.x);
		double A2 = s2.p1.y - s2.p2.y, B2 = s2.p2.x - s2.p1.x;
		double C2 = (s2.p2.y - s2.p1.y) * s2.p1.x - s2.p1.y * (s2.p2.x - s2.p1.x);
		if (A1 * B2 == A2 * B1) return;
		o.push_back({ (B1 * C2 - B2 * C1) / (A1 * B2 - A2 * B1), (A1 * C2 - A2 * C1) / (A2 * B1 - A1 * B2) });
	};
	auto spike = [cb, ref](int index) {
		if (cb) cb(index, ref);
	};
	inset_sides<Point2, Segment2>(Polygon2(in), weights, dist, closed, out, move, join, spike);
}

// ---- space: strips, moves, insets ------------------------------------------------------

double LongerSideOfQuad(const std::vector<Point3>& q)
{
	Vector3 minus = q[1] - q[3];
	double t1 = dot(q[0] - q[3], minus) / len_sq(minus);
	if (t1 < 1) return -std::sqrt(len_sq(q[1] - (q[3] + minus * t1)));
	Vector3 plus = q[0] - q[2];
	double t2 = dot(q[1] - q[2], plus) / len_sq(plus);
	return std::sqrt(len_sq(q[0] - (q[2] + plus * t2)));
}

void ReverseQuadStrip(std::vector<Point3>& strip)
{
	std::reverse(strip.begin(), strip.end());
}

void MoveSegLeft(const Segment3& seg, double dist, Segment3& out, const Vector3& up)
{
	Vector3 n = Normalize(cross(up, seg.p2 - seg.p1)) * dist;
	out.p1 = seg.p1 + n;
	out.p2 = seg.p2 + n;
}

void InsetPolygon(const Polygon3& in, const double* weights, double dist, bool closed, const Vector3& up,
                  Polygon3& out)
{
	auto move = [&up](const Segment3& s, double d) {
		Segment3 r;
		MoveSegLeft(s, d, r, up);
		return r;
	};
	// Side k's line meets the upright plane that holds the moved side p.
	auto join = [&up](const Segment3& mk, const Segment3& mp, Polygon3& o) {
		Vector3 nv = Normalize(cross(mp.p2 - mp.p1, up));
		Point3 at;
		if (line_meets_plane(Line3{ mk.p1, mk.p2 - mk.p1 }, nv, dot(nv, as_vec(mp.p2)), at)) o.push_back(at);
	};
	inset_sides<Point3, Segment3>(Polygon3(in), weights, dist, closed, out, move, join, [](int) {});
}

// ---- spheres ---------------------------------------------------------------------------

void ExtendBoundingSphereToSphere(const Sphere3& s, Sphere3& io)
{
	if (s.radius_sq == 0) return;
	if (io.radius_sq == 0) {
		io = s;
		return;
	}
	double r1 = std::sqrt(s.radius_sq), r2 = std::sqrt(io.radius_sq);
	double d2 = len_sq(s.center - io.center);
	if ((r2 - r1) * (r2 - r1) >= d2) {
		// One lies inside the other: io must end up holding s.
		if (r1 > r2) io = s;
		return;
	}
	Vector3 dir = Normalize(s.center - io.center);
	Point3 a = io.center - dir * r2, b = s.center + dir * r1;
	io.center = mid(a, b);
	io.radius_sq = len_sq(a - io.center);
}

void ExtendBoundingSphereToPt1(const Point3& p, Sphere3& io)
{
	Vector3 dir = Normalize(p - io.center);
	Point3 a = io.center - dir * std::sqrt(io.radius_sq);
	io.center = mid(a, p);
	io.radius_sq = len_sq(p - io.center);
}

void ExtendBoundingSphereToPt(const Point3& p, Sphere3& io)
{
	if (io.radius_sq >= len_sq(p - io.center)) return;
	ExtendBoundingSphereToPt1(p, io);
}

void FastBoundingSphere(const std::vector<Point3>& pts, Sphere3& out)
{
	if (pts.empty()) return;
	std::vector<Point3> s(pts);
	std::sort(s.begin(), s.end(), lesser_y_then_x_then_z());
	out.center = mid(s.front(), s.back());
	out.radius_sq = len_sq(s.front() - out.center);
	for (size_t i = 1; i + 1 < s.size(); ++i)
		if (out.radius_sq < len_sq(s[i] - out.center)) ExtendBoundingSphereToPt1(s[i], out);
}

// ---- polygons and lines in space --------------------------------------------------------

// The polygon's normal from the first three vertices that are not collinear,
// so that a straight start does not flatten it; zero when all are collinear.
static Vector3 polygon_normal(const Polygon3& poly)
{
	const size_t n = poly.size();
	for (size_t i = 0; i < n; ++i) {
		const Point3 &a = poly[i], &b = poly[(i + 1) % n], &c = poly[(i + 2) % n];
		Vector3 N = cross(b - a, b - c);
		if (!is_zero(N)) return Normalize(N);
	}
	return { 0, 0, 0 };
}

bool PointInPolygon3(const Polygon3& poly, const Point3& p)
{
	const size_t n = poly.size();
	if (n < 3) return false;
	Vector3 N = polygon_normal(poly);
	if (is_zero(N)) return false; // no area holds the point
	for (size_t i = 0; i < n; ++i) {
		const Point3 &a = poly[i], &b = poly[(i + 1) % n];
		Vector3 m = Normalize(cross(N, b - a));
		if (dot(m, as_vec(p)) - dot(m, as_vec(a)) > 0) return false;
	}
	return true;
}

bool IntersectLinesAroundJunction(const Line3& a, const Line3& b, const Point3& junction, Point3& out)
{
	Vector3 c = cross(a.v, b.v);
	if (is_zero(c)) return false;
	Vector3 n = Normalize(c);
	double dj = dot(n, as_vec(junction));
	// The planes that hold each line and the direction n.
	Vector3 na = Normalize(cross(a.v, n)), nb = Normalize(cross(b.v, n));
	if (na == nb) return false;
	Line3 meet;
	if (!planes_meet(na, dot(na, as_vec(a.p)), nb, dot(nb, as_vec(b.p)), meet)) return false;
	return line_meets_plane(meet, n, dj, out);
}

void BezierCurve(const Point3& p1, const Point3& p2, bool has_c1, bool has_c2, const Point3& c1,
                 const Point3& c2, int segments, double near1, double near2, std::vector<Point3>& out)
{
	out.clear();
	out.push_back(p1);
	const Point3 k1 = has_c1 ? c1 : p1, k2 = has_c2 ? c2 : p2;
	int steps = (has_c1 || has_c2) ? std::max(segments, 1) : 1;
	Vector3 span = p2 - p1;
	if (steps > 1 && is_zero(cross(k1 - p1, span)) && is_zero(cross(k2 - p1, span))) steps = 1;
	for (int i = 1; i < steps; ++i) {
		float t = (float)i / (float)steps, u = 1.0f - t;
		float w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
		Point3 q = { w0 * p1.x + w1 * k1.x + w2 * k2.x + w3 * p2.x,
		             w0 * p1.y + w1 * k1.y + w2 * k2.y + w3 * p2.y,
		             w0 * p1.z + w1 * k1.z + w2 * k2.z + w3 * p2.z };
		if (near1 != 0 && len_sq(q - p1) < near1 * near1) continue;
		if (near2 != 0 && len_sq(q - p2) < near2 * near2) continue;
		out.push_back(q);
	}
	out.push_back(p2);
}

// The corner point on one side of a bend: where the two sides' offset planes
// meet, brought to the plane through c across up.
static Point3 bend_point(const Point3& c, const Point3& at1, const Vector3& e1, const Point3& at2,
                         const Vector3& e2, const Vector3& up)
{
	Vector3 n1 = Normalize(e1), n2 = Normalize(e2);
	Line3 l;
	if (n1 == n2 || !planes_meet(n1, dot(n1, as_vec(at1)), n2, dot(n2, as_vec(at2)), l)) l = Line3{ at1, up };
	Vector3 nu = Normalize(up);
	Point3 out;
	return line_meets_plane(l, nu, dot(nu, as_vec(c)), out) ? out : at1;
}

void ChainToQuadStrip(const std::vector<Point3>& chain, const std::vector<Vector3>& ups,
                      const std::vector<double>& widths, std::vector<Point3>& strip)
{
	const size_t n = chain.size();
	if (n < 2 || ups.size() < n || widths.size() < n) return;
	strip.clear();
	auto end_pair = [&](size_t i, const Vector3& dir) {
		Vector3 s = Normalize(cross(dir, ups[i])) * (widths[i] * 0.5);
		strip.push_back(chain[i] + s);
		strip.push_back(chain[i] - s);
	};
	end_pair(0, chain[1] - chain[0]);
	for (size_t i = 1; i + 1 < n; ++i) {
		const Point3& c = chain[i];
		const Vector3& u = ups[i];
		const double hw = widths[i] * 0.5;
		Vector3 s1 = Normalize(cross(Normalize(c - chain[i - 1]), u));
		Vector3 s2 = Normalize(cross(Normalize(chain[i + 1] - c), u));
		double d = dot(s1, s2);
		Vector3 e1 = s1 * hw, e2 = s2 * hw;
		if (d > 0.9995) { // almost straight
			strip.push_back(c + e1);
			strip.push_back(c - e1);
		} else if (d < -0.9995) { // the chain turns back
			strip.push_back(c + e1);
			strip.push_back(c - e1);
			strip.push_back(c + e2);
			strip.push_back(c - e2);
		} else {
			strip.push_back(bend_point(c, c + e1, e1, c + e2, e2, u));
			strip.push_back(bend_point(c, c - e1, e1, c - e2, e2, u));
		}
	}
	end_pair(n - 1, chain[n - 1] - chain[n - 2]);
}

// Where dist falls along the side made of every second point from first;
// the cut's segment starts at at. strict: the cut must lie before a
// segment's end (else at it is allowed).
static bool find_cut(const std::vector<Point3>& strip, size_t first, size_t last, double dist, bool strict,
                     size_t& at, Point3& cut)
{
	double done = 0;
	for (size_t i = first; i + 2 <= last; i += 2) {
		Segment3 seg{ strip[i], strip[i + 2] };
		double len = std::sqrt(len_sq(seg.p2 - seg.p1));
		if (strict ? dist < done + len : dist <= done + len) {
			at = i;
			cut = seg.MidpointAt((dist - done) / len);
			return true;
		}
		done += len;
	}
	return false;
}

void RemoveFromQuadStripFront(std::vector<Point3>& strip, double dist, std::vector<Point3>& removed, bool square)
{
	removed.clear();
	const size_t n = strip.size();
	if (n < 4) return;
	double dA = dist, dB = dist;
	if (square) {
		double L = LongerSideOfQuad(strip);
		if (L < 0) dB = dist - L;
		else dA = dist + L;
	}
	if (dist <= 0) return;
	size_t iA = 0, iB = 0;
	Point3 cutA, cutB;
	if (!find_cut(strip, 1, n - 1, dB, true, iB, cutB)) return;  // the minus side: odd points
	if (!find_cut(strip, 0, n - 2, dA, false, iA, cutA)) return; // the plus side: even points
	const size_t a = iA + 1, lo = std::min(iB, a), hi = std::max(iB, a);
	removed.assign(strip.begin(), strip.begin() + lo + 1);
	strip.erase(strip.begin(), strip.begin() + hi + 1);
	removed.push_back(cutA);
	removed.push_back(cutB);
	if (!(strip[0] == cutA) && !(strip[1] == cutB)) {
		strip.insert(strip.begin(), cutB);
		strip.insert(strip.begin(), cutA);
	}
}

void RemoveFromQuadStripBack(std::vector<Point3>& strip, double dist, std::vector<Point3>& removed, bool square)
{
	ReverseQuadStrip(strip);
	RemoveFromQuadStripFront(strip, dist, removed, square);
	ReverseQuadStrip(strip);
}

void ClipToHalfPlane3(const Polygon3& in, const Plane3& plane, Polygon3& out)
{
	const Polygon3 src(in); // out may be in
	out.clear();
	const size_t n = src.size();
	// A vertex on the plane is kept: only a vertex strictly outside starts a cut.
	auto kept = [&plane](const Point3& p) { return !(dot(plane.n, as_vec(p)) > plane.d); };
	for (size_t i = 0; i < n; ++i) {
		const Point3 &P = src[i], &Q = src[(i + 1) % n];
		const bool keep_p = kept(P), keep_q = kept(Q);
		if (keep_p) out.push_back(P);
		if (keep_p == keep_q) continue;
		double den = dot(plane.n, Q - P);
		if (den == 0) continue;
		double t = (plane.d - dot(plane.n, as_vec(P))) / den;
		Point3 X = { P.x * (1 - t) + Q.x * t, P.y * (1 - t) + Q.y * t, P.z * (1 - t) + Q.z * t };
		// A crossing that lands on the kept end is that vertex, already in or next.
		if (!(X == (keep_p ? P : Q))) out.push_back(X);
	}
}
