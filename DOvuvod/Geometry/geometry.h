// Plane and space geometry for scenery work, in doubles: angles between
// directions, a rectangle-to-rectangle map, sideways moves and insets of
// segments and polygons, vertex reduction, quad strips along chains, bounding
// spheres, a convex point-in-polygon test, line meeting points, Bezier
// polylines and clipping by a half-space. Comparisons are exact.
//
// weights, where taken: null (all 1) or one entry per vertex, entry i for the
// side from vertex i to vertex i + 1 (the last returns to vertex 0).
#pragma once

#include <vector>

extern const double PI2; // 2 pi

// ---- plane -------------------------------------------------------------------------

struct Point2 {
	double x, y;
};
struct Vector2 {
	double dx, dy;
};
struct Segment2 {
	Point2 p1, p2;
};
// Vertices in order; the closing side from the last back to the first is implied.
typedef std::vector<Point2> Polygon2;

// The axis-aligned linear map sending src_min to dst_min and src_max to dst_max.
struct CoordTranslator {
	Point2 src_min, src_max, dst_min, dst_max;
	Point2 Forward(Point2 p) const;
	Point2 Reverse(Point2 p) const;
};

// Axis-aligned directions come out exact; a zero vector stays zero.
Vector2 Normalize(const Vector2& v);

// b points strictly between a and c, going counter-clockwise from a to c.
bool Is_CCW_Between(const Vector2& a, const Vector2& b, const Vector2& c);
// Moves the segment dist to its left (negative: right).
void MoveSegLeft(const Segment2& seg, double dist, Segment2& out);
// How far the polygon can be inset before a side shrinks to nothing: the
// first side's limit, lowered by any later shrinking side; 0 when the first
// side does not shrink.
double CalcMaxInset(const Polygon2& poly, const double* weights, bool closed);
// Removes vertices crushed against a neighbour (closer than crush_len) or
// lying nearly on the line of their neighbours (squared distance below
// max_err_sq with the turn's cosine above min_cos, sides longer than min_len).
// Never goes below three vertices.
void ReducePolygon(Polygon2& poly, double max_err_sq, double min_cos, double min_len, double crush_len);
// Offsets every side to its left by dist times its weight and joins the moved
// sides; cb(index in out, ref) marks the two points of every spike.
void InsetPolygon(const Polygon2& in, const double* weights, double dist, bool closed, Polygon2& out,
                  void (*cb)(int, void*), void* ref);

// ---- space -------------------------------------------------------------------------

struct Point3 {
	double x, y, z;
};
struct Vector3 {
	double dx, dy, dz;
};
struct Segment3 {
	Point3 p1, p2;
	// The point at t along the segment; exactly p1 at 0, p2 at 1, and exact in
	// every coordinate where the ends agree.
	Point3 MidpointAt(double t) const;
};
struct Line3 {
	Point3 p;
	Vector3 v;
};
// The points x with n . x = d; n . x <= d is the side that clipping keeps.
struct Plane3 {
	Vector3 n;
	double d;
};
typedef std::vector<Point3> Polygon3;
// A sphere by its squared radius; radius_sq 0 means empty.
struct Sphere3 {
	Point3 center;
	double radius_sq;
};

// Points ordered by y, then x, then z.
struct lesser_y_then_x_then_z {
	bool operator()(const Point3& a, const Point3& b) const;
};

Vector3 Normalize(const Vector3& v);

// A quad strip holds pairs: points 0 and 1 are the first cross-section, 2 and
// 3 the next; even points lie on the plus side, odd ones on the minus side.

// How far one long side of the strip's first quad reaches past the other at
// its start: negative when the minus side does, positive when the plus side does.
double LongerSideOfQuad(const std::vector<Point3>& q);
void ReverseQuadStrip(std::vector<Point3>& strip);
// Moves the segment dist to its left as seen from above along up.
void MoveSegLeft(const Segment3& seg, double dist, Segment3& out, const Vector3& up);
void InsetPolygon(const Polygon3& in, const double* weights, double dist, bool closed, const Vector3& up,
                  Polygon3& out);

void ExtendBoundingSphereToSphere(const Sphere3& s, Sphere3& io);
void ExtendBoundingSphereToPt(const Point3& p, Sphere3& io);
// p must lie outside io.
void ExtendBoundingSphereToPt1(const Point3& p, Sphere3& io);
void FastBoundingSphere(const std::vector<Point3>& pts, Sphere3& out);

// Convex polygons of either winding; points on a side count as inside.
bool PointInPolygon3(const Polygon3& poly, const Point3& p);
// The meeting point of the two lines projected into the plane through the
// junction that is parallel to both.
bool IntersectLinesAroundJunction(const Line3& a, const Line3& b, const Point3& junction, Point3& out);
// A polyline from p1 to p2, bent by the control points that are given.
void BezierCurve(const Point3& p1, const Point3& p2, bool has_c1, bool has_c2, const Point3& c1,
                 const Point3& c2, int segments, double near1, double near2, std::vector<Point3>& out);
// One cross-section pair per chain point, width wide, across the chain and up.
void ChainToQuadStrip(const std::vector<Point3>& chain, const std::vector<Vector3>& ups,
                      const std::vector<double>& widths, std::vector<Point3>& strip);
// Cuts dist off the start (or end) of the strip; the cut-off points go to removed.
void RemoveFromQuadStripFront(std::vector<Point3>& strip, double dist, std::vector<Point3>& removed, bool square);
void RemoveFromQuadStripBack(std::vector<Point3>& strip, double dist, std::vector<Point3>& removed, bool square);
// The part of the polygon with n . x <= d; vertices on the plane are kept.
void ClipToHalfPlane3(const Polygon3& in, const Plane3& plane, Polygon3& out);
