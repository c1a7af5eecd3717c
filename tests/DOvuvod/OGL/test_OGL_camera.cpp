// The camera's projections, side planes and field of view; look-at views, axis and billboard
// queries, window positions, frustum bounds and the light camera that encloses another view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "GenC/hl_globals.h"
#include "OGL/OGL_camera.h"
#include "OGL/OGL_matrix.h"
#include "UTL/UTL_stat.h"
#include "platform/gl.h"
#include "support/gl_window.h"

namespace {

// The absolute tolerance of 1e-4 is loose enough for four-digit literals such as 0.7071 to stand
// for the square root of one half.
void expect_vec(const double* v, double x, double y, double z)
{
	EXPECT_NEAR(v[0], x, 1e-4);
	EXPECT_NEAR(v[1], y, 1e-4);
	EXPECT_NEAR(v[2], z, 1e-4);
}

TEST(Camera, StartsOrthographicWithIdentityMatrices)
{
	xcam_class cam;
	float h = 5, v = 5;
	// An orthographic camera has no field of view, so the call returns false and leaves h at the 5
	// it came in with.
	EXPECT_FALSE(cam.GetFOVHalfCosines(&h, &v));
	EXPECT_EQ(h, 5);
	EXPECT_EQ(cam.is_ortho, 1);
	EXPECT_EQ(cam.reread_modelview, 1);
	// Multiples of 5 (0, 5, 10, 15) are the diagonal of a 4 by 4 matrix stored as 16 numbers.
	for (int i = 0; i < 16; ++i) EXPECT_EQ(cam.projection[i], i % 5 == 0 ? 1.0 : 0.0);
}

TEST(Camera, OrthoForTheWindow)
{
	xcam_class cam;
	cam.SetupOrtho(0, 1024, 0, 768, -1, 1);
	// near_z and far_z are eye-space z values, and the eye looks down -z, so a distance changes
	// sign when stored: near -1 becomes 1 and far 1 becomes -1.
	EXPECT_EQ(cam.near_z, 1);
	EXPECT_EQ(cam.far_z, -1);
	EXPECT_EQ(cam.fake_far_z, -1);
	EXPECT_EQ(cam.ortho_right, 1024);
	EXPECT_EQ(cam.ortho_top, 768);
	EXPECT_DOUBLE_EQ(cam.projection[0], 2.0 / 1024);
	// The x translation is -(right + left) / (right - left) = -1024 / 1024, which puts window x 0
	// at -1 and x 1024 at 1.
	EXPECT_DOUBLE_EQ(cam.projection[12], -1.0);
}

TEST(Camera, PerspectiveOf90DegreesHasPlanesAt45)
{
	xcam_class cam;
	cam.SetupPerspective(90, 1, 1, 100);
	EXPECT_EQ(cam.is_ortho, 0);
	// The plane normals have unit length and point into the view volume. The top plane leans down
	// and forward, the left one right and forward; at 90 degrees both parts are equal.
	expect_vec(cam.plane_top, 0, -0.7071, -0.7071);
	expect_vec(cam.plane_left, 0.7071, 0, -0.7071);
	expect_vec(cam.plane_right, -0.7071, 0, -0.7071);
	expect_vec(cam.plane_bottom, 0, 0.7071, -0.7071);
	float h = 0, v = 0;
	// Half of 90 degrees is 45, whose cosine is 0.7071. An aspect of 1 makes the horizontal and
	// vertical results equal.
	EXPECT_TRUE(cam.GetFOVHalfCosines(&h, &v));
	EXPECT_NEAR(h, 0.7071, 1e-4);
	EXPECT_NEAR(v, 0.7071, 1e-4);
	EXPECT_EQ(cam.near_z, -1);
	EXPECT_EQ(cam.far_z, -100);
}

TEST(Camera, FakeFarPlaneNeverPassesTheFarPlane)
{
	xcam_class cam;
	cam.SetupFrustum(-1, 1, -1, 1, 1, 100);
	// 500 lies beyond the real far distance of 100, so the cut is held at -100. The 50 below lies
	// inside the range and is taken as it is, with its sign changed.
	cam.SetFakeFarClippingPlane(500);
	EXPECT_EQ(cam.fake_far_z, -100);
	cam.SetFakeFarClippingPlane(50);
	EXPECT_EQ(cam.fake_far_z, -50);
	cam.ResetFakeFarClippingPlane();
	EXPECT_EQ(cam.fake_far_z, -100);
}

TEST(Camera, TranslateMovesTheModelView)
{
	xcam_class cam;
	cam.Translate(1, 2, 3);
	// Matrices are column-major, as OpenGL expects, so the translation sits in elements 12 to 14.
	EXPECT_EQ(cam.modelview[12], 1);
	EXPECT_EQ(cam.modelview[13], 2);
	EXPECT_EQ(cam.modelview[14], 3);
	cam.Identity();
	EXPECT_EQ(cam.modelview[12], 0);
}

// A statistic of the framework by name, registered or still waiting.
UTL_stat* find_stat(const std::string& name)
{
	// The waiting statistics form a linked list, while the registered ones are grouped in the
	// container that all_stats returns, so both places are searched. The result still belongs to
	// the framework.
	for (UTL_stat* s = UTL_stat::waiting; s; s = s->next)
		if (name == s->name) return s;
	for (auto& kind : UTL_stat::all_stats())
		for (UTL_stat* s : kind.second)
			if (name == s->name) return s;
	// An unknown name gives null, which the caller has to check before it touches own_value.
	return nullptr;
}

TEST(Camera, EveryConstructorLeavesEveryFieldDefined)
{
	// Raw storage lets the test choose what the memory holds before a constructor runs; alignas
	// makes it fit for an xcam_class.
	alignas(xcam_class) unsigned char storage[sizeof(xcam_class)];
	for (int copy_from_null = 0; copy_from_null < 2; ++copy_from_null) {
		// With every byte set to 0xAB, a field that a constructor skips keeps a value that differs
		// from the expected 0 or 1. The fill is repeated per pass so that the second constructor
		// cannot profit from the first one's work.
		memset(storage, 0xAB, sizeof(storage));
		// Copying from a null pointer must give the same defaults as the constructor without
		// arguments.
		xcam_class* cam = copy_from_null ? new (storage) xcam_class(nullptr) : new (storage) xcam_class();
		EXPECT_EQ(cam->is_ortho, 1);
		EXPECT_EQ(cam->matrices_changed, 1);
		EXPECT_EQ(cam->reread_modelview, 1);
		EXPECT_EQ(cam->near_z, 0);
		EXPECT_EQ(cam->far_z, 0);
		EXPECT_EQ(cam->fake_far_z, 0);
		EXPECT_EQ(cam->ortho_top, 0);
		EXPECT_EQ(cam->ortho_bottom, 0);
		for (int i = 0; i < 3; ++i) EXPECT_EQ(cam->plane_left[i] + cam->plane_right[i] + cam->plane_top[i], 0);
		EXPECT_EQ(cam->plane_bottom[2], 0);
		for (int i = 0; i < 16; ++i) EXPECT_EQ(cam->modelview[i], gIdentity[i]);
		// An object built by placement new has to be destroyed by hand, here before the storage is
		// filled again.
		cam->~xcam_class();
	}
}

TEST(Camera, CopiesCarryEveryField)
{
	xcam_class a;
	a.SetupPerspective(60, 1.5, 2, 80);
	// The view, the perspective and the shortened far cut all differ from the constructor's
	// defaults, so a field left out of a copy shows up in the comparisons.
	a.LookAtPtFromDir(1, 2, 3, 40, 20, 10);
	a.SetFakeFarClippingPlane(30);
	// The three ways to copy are covered: from a pointer, by copy constructor, and by assignment
	// onto a camera that already exists.
	xcam_class from_pointer(&a), copied(a), assigned;
	assigned = a;
	for (const xcam_class* c : {&from_pointer, &copied, &assigned}) {
		EXPECT_EQ(c->is_ortho, 0);
		EXPECT_EQ(c->fake_far_z, -30);
		EXPECT_EQ(memcmp(c->projection, a.projection, sizeof(a.projection)), 0);
		EXPECT_EQ(memcmp(c->modelview, a.modelview, sizeof(a.modelview)), 0);
		EXPECT_EQ(memcmp(c->plane_left, a.plane_left, sizeof(a.plane_left)), 0);
	}
}

TEST(Camera, KillClipShrinksTheProjectionButNotTheCullingPlanes)
{
	UTL_stat* clip = find_stat("perf/kill_clip");
	UTL_stat* cull = find_stat("perf/kill_cull");
	// The assertion leaves the test before a null statistic could be written through.
	ASSERT_TRUE(clip && cull);
	xcam_class full, shrunk;
	full.SetupFrustum(-1, 1, -1, 1, 1, 10);
	clip->own_value = 1;
	shrunk.SetupFrustum(-1, 1, -1, 1, 1, 10);
	double want[16];
	// With kill_clip on, the window of the projection is a tenth as wide and high, so +-1 becomes
	// +-0.1. Near and far stay at 1 and 10.
	buildFrustumMatrix(want, -0.1, 0.1, -0.1, 0.1, 1, 10);
	for (int i = 0; i < 16; ++i) EXPECT_NEAR(shrunk.projection[i], want[i], 1e-5) << i;
	// The side planes still match the unshrunk camera, because kill_clip alone does not touch
	// culling.
	expect_vec(shrunk.plane_left, full.plane_left[0], full.plane_left[1], full.plane_left[2]);
	cull->own_value = 1;
	shrunk.SetupFrustum(-1, 1, -1, 1, 1, 10);
	// Half a width of 0.1 at distance 1 gives the left normal (1, 0, -0.1) / sqrt(1.01), so x is
	// about 0.995. The full window would give 0.7071.
	EXPECT_GT(shrunk.plane_left[0], 0.99);  // the culling window is a tenth as wide
	// Both statistics are shared by the whole program, and a value left at 1 would shrink the
	// cameras of later tests.
	clip->own_value = cull->own_value = 0;
}

// xyz of m x (p, 1)
void to_eye(const double* m, const double* p, double* out)
{
	// Column-major storage puts row r of column c at m[4 * c + r], hence the steps of 4. The
	// fourth row is left out, as it is (0, 0, 0, 1) for a model-view.
	for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

TEST(Camera, RotateAndTheLookAtFamily)
{
	xcam_class cam;
	cam.Translate(0, 0, -5);
	// New transforms multiply on the right, so the rotation, called last, acts on the point first
	// and the translation follows.
	cam.Rotate(90, 0, 1, 0);
	double p[3] = {1, 0, 0}, e[3];
	to_eye(cam.modelview, p, e);
	expect_vec(e, 0, 0, -6);  // +x turned onto -z, then pushed 5 away

	// Heading turns from +x toward +z and pitch lifts the eye: eye = point + dist * (cos p cos h,
	// sin p, cos p sin h). For heading 180, pitch 30 and distance 2 from (5, 0, 0) this is x = 5 -
	// sqrt(3), y = 1, z = 0.
	struct {
		double x, y, z, heading, pitch, dist;
		double eye[3];
	} orbits[] = {
		{1, 2, 3, 0, 0, 10, {11, 2, 3}},
		{0, 0, 0, 90, 0, 4, {0, 0, 4}},
		{5, 0, 0, 180, 30, 2, {5 - std::sqrt(3.0), 1, 0}},
	};
	for (const auto& o : orbits) {
		cam.LookAtPtFromDir(o.x, o.y, o.z, o.heading, o.pitch, o.dist);
		double target[3] = {o.x, o.y, o.z};
		to_eye(cam.modelview, target, e);
		expect_vec(e, 0, 0, -o.dist);  // the point straight ahead at the orbit distance
		to_eye(cam.modelview, o.eye, e);
		expect_vec(e, 0, 0, 0);        // the eye where the heading and pitch put it
	}
}

TEST(Camera, AxisAndBillboardQueries)
{
	const double r = std::sqrt(0.5);
	struct {
		const char* view;
		double eye[3], at[3];
		double up[3], dir[3], right[3];
		// Kept apart from up because it is the answer of another query, though both have the same
		// values in these three views.
		double ground_up[3];
	} cases[] = {
		{"identity", {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
		{"along +x", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
		{"down 45", {0, 1, 0}, {1, 0, 0}, {r, r, 0}, {r, -r, 0}, {0, 0, 1}, {r, r, 0}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.view);
		xcam_class cam;
		// Clearing the flag makes the queries use the camera's own matrix. Left at 1, they would
		// first read the model-view from OpenGL, and this test opens no window.
		cam.reread_modelview = 0;
		cam.LookAtPtFromPt(c.eye[0], c.eye[1], c.eye[2], c.at[0], c.at[1], c.at[2], 0, 1, 0);
		double up[3], dir[3], right[3];
		cam.CalcUp(up);
		cam.CalcDirection(dir);
		cam.CalcRight(right);
		expect_vec(up, c.up[0], c.up[1], c.up[2]);
		expect_vec(dir, c.dir[0], c.dir[1], c.dir[2]);
		expect_vec(right, c.right[0], c.right[1], c.right[2]);
		float br[3], bu[3], gr[3], gu[3];
		cam.CalcBillboardCamera(br, bu);
		cam.CalcBillboardGround(gr, gu);
		for (int i = 0; i < 3; ++i) {
			EXPECT_NEAR(br[i], c.right[i], 1e-6);
			EXPECT_NEAR(bu[i], c.up[i], 1e-6);
			EXPECT_NEAR(gr[i], c.right[i], 1e-6);
			EXPECT_NEAR(gu[i], c.ground_up[i], 1e-6);
		}
	}
}

TEST(Camera, AccumSegmentKeepsThePartInTheBand)
{
	// An empty box has mins at +big and maxs at -big, so the first point added replaces both, and
	// a box that got nothing can be recognised.
	const double big = 9900000000.0;
	// The expected corners come from cutting the segment at both heights. From (0, 0, 0) to (10,
	// 10, 20) the band 2 to 4 is met at t = 0.2 and 0.4, giving (2, 2, 4) and (4, 4, 8). In the
	// last case the start is inside and is kept, while y = 4 falls at t = 1/6. Level segments have
	// no crossing and count whole or not at all.
	struct {
		const char* what;
		double a[3], b[3], y_lo, y_hi;
		double mins[3], maxs[3];
	} cases[] = {
		{"above the band", {0, 5, 0}, {1, 6, 1}, 2, 4, {big, big, big}, {-big, -big, -big}},
		{"through the band", {0, 0, 0}, {10, 10, 20}, 2, 4, {2, 2, 4}, {4, 4, 8}},
		{"reversed", {10, 10, 20}, {0, 0, 0}, 2, 4, {2, 2, 4}, {4, 4, 8}},
		{"flat inside", {1, 3, 2}, {5, 3, -2}, 2, 4, {1, 3, -2}, {5, 3, 2}},
		{"flat outside", {1, 7, 2}, {5, 7, -2}, 2, 4, {big, big, big}, {-big, -big, -big}},
		{"one height", {0, 0, 0}, {4, 8, 0}, 2, 2, {1, 2, 0}, {1, 2, 0}},
		{"ends inside", {0, 3, 0}, {2, 9, 6}, 2, 4, {0, 3, 0}, {1.0f / 3, 4, 1}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		double a[3] = {c.a[0], c.a[1], c.a[2]}, b[3] = {c.b[0], c.b[1], c.b[2]};
		double mins[3] = {big, big, big}, maxs[3] = {-big, -big, -big};
		accum_segment(c.y_lo, c.y_hi, a, b, mins, maxs);
		for (int i = 0; i < 3; ++i) {
			EXPECT_NEAR(mins[i], c.mins[i], 1e-6) << i;
			EXPECT_NEAR(maxs[i], c.maxs[i], 1e-6) << i;
		}
	}
}

void expect_box(const double* mins, const double* maxs, const double* want_min, const double* want_max)
{
	for (int i = 0; i < 3; ++i) {
		EXPECT_NEAR(mins[i], want_min[i], 1e-4) << "min " << i;
		EXPECT_NEAR(maxs[i], want_max[i], 1e-4) << "max " << i;
	}
}

TEST(Camera, FrustumBoundsOfAPerspectiveCamera)
{
	// Eye at (10, 20, 30) looking down -z; a 90-degree square frustum from 1 to 10, cut at 5.
	struct {
		// For the single height 24, four above the eye, the sloping upper edges are met at
		// distance 4 (z = 26, x = 10 +- 4) and the sides of the cut face at distance 5 (z = 25, x
		// = 10 +- 5). Together they span x 5 to 15 and z 25 to 26.
		double y_lo, y_hi;
		double mins[3], maxs[3];
	} cases[] = {
		{-100, 100, {5, 15, 25}, {15, 25, 29}},  // near corners (+-1, +-1), far ones (+-5, +-5)
		{20, 100, {5, 20, 25}, {15, 25, 29}},    // the upper half only
		{24, 24, {5, 24, 25}, {15, 24, 26}},     // one height: the far face's sides and the upper edges
	};
	for (const auto& c : cases) {
		xcam_class cam;
		cam.SetupFrustum(-1, 1, -1, 1, 1, 10);
		cam.LookAtPtFromPt(10, 20, 30, 10, 20, 29, 0, 1, 0);
		double mins[3], maxs[3];
		EXPECT_TRUE(cam.GetFrustumBounds(5, c.y_lo, c.y_hi, mins, maxs)) << c.y_lo;
		expect_box(mins, maxs, c.mins, c.maxs);
	}
}

TEST(Camera, FrustumBoundsOfAnOffCentreOrthographicCamera)
{
	// The box x 10 to 20, y -5 to 5, from 2 to 50 in front of the eye, cut at 30; the eye is
	// pushed 100 along +z.
	xcam_class cam;
	// With the eye at z = 100, the near distance 2 gives z = 98 and the cut at 30 gives z = 70.
	// The window is not centred on the axis, so mirroring one side would give wrong x bounds.
	cam.SetupOrtho(10, 20, -5, 5, 2, 50);
	cam.Translate(0, 0, -100);
	double mins[3], maxs[3];
	ASSERT_TRUE(cam.GetFrustumBounds(30, -100, 100, mins, maxs));
	const double want_min[3] = {10, -5, 70}, want_max[3] = {20, 5, 98};
	expect_box(mins, maxs, want_min, want_max);
	// A cut beyond the far plane stops at the far plane.
	ASSERT_TRUE(cam.GetFrustumBounds(500, -100, 100, mins, maxs));
	// The far distance of 50 wins over 500: 100 - 50 = 50.
	EXPECT_NEAR(mins[2], 50, 1e-4);
}

TEST(Camera, FrustumBoundsReportNothing)
{
	const double big = 9900000000.0;
	const double none_min[3] = {big, big, big}, none_max[3] = {-big, -big, -big};
	xcam_class cam;
	cam.SetupPerspective(90, 1, 1, 100);
	double mins[3] = {1, 2, 3}, maxs[3] = {4, 5, 6};
	// At distance 50 a 90-degree view reaches no higher than y = 50, so nothing falls into 1000 to
	// 2000. The old contents of both arrays must still be replaced by the empty box.
	EXPECT_FALSE(cam.GetFrustumBounds(50, 1000, 2000, mins, maxs));  // a band it never reaches
	expect_box(mins, maxs, none_min, none_max);

	memset(cam.modelview, 0, sizeof(cam.modelview));  // a model-view that cannot be inverted
	// Two entries are spoiled on purpose, since the arrays still hold the empty box from the call
	// before and would otherwise pass without being rewritten.
	mins[0] = 1, maxs[0] = 4;
	EXPECT_FALSE(cam.GetFrustumBounds(50, -1000, 1000, mins, maxs));
	expect_box(mins, maxs, none_min, none_max);

	// Restoring the model-view leaves the projection as the one matrix that cannot be inverted.
	cam.Identity();
	memset(cam.projection, 0, sizeof(cam.projection));
	EXPECT_FALSE(cam.GetFrustumBounds(50, -1000, 1000, mins, maxs));
}

// World position of corner i of a camera's normalised view cube.
void world_corner(const xcam_class& cam, int i, double* w)
{
	// Bits 0, 1 and 2 of i choose the sign of x, y and z, so corner 5 is (1, -1, 1).
	double IP[16], IM[16], c[4] = {(i & 1) ? 1.0 : -1.0, (i & 2) ? 1.0 : -1.0, (i & 4) ? 1.0 : -1.0, 1}, e[4], q[4];
	ASSERT_EQ(invertMatrix(IP, cam.projection), 1);
	ASSERT_EQ(invertMatrix(IM, cam.modelview), 1);
	for (int r = 0; r < 4; ++r) e[r] = IP[r] * c[0] + IP[4 + r] * c[1] + IP[8 + r] * c[2] + IP[12 + r] * c[3];
	for (int r = 0; r < 4; ++r) q[r] = IM[r] * e[0] + IM[4 + r] * e[1] + IM[8 + r] * e[2] + IM[12 + r] * e[3];
	// Dividing by the fourth component can wait until both inverses are applied, because the steps
	// before it are linear.
	for (int k = 0; k < 3; ++k) w[k] = q[k] / q[3];
}

TEST(Camera, LookAtCameraEnclosesTheOtherView)
{
	xcam_class view;
	view.SetupPerspective(60, 1.5, 1, 50);
	view.LookAtPtFromDir(100, 10, -40, 30, -15, 25);
	double dir[3] = {0.3, -1, 0.2}, near_out = 0, far_out = 0;
	xcam_class light;
	light.LookAtCamera(&view, dir, 200, near_out, far_out);
	EXPECT_EQ(light.is_ortho, 1);
	// The two outputs are positive-going distances in front of the light, the opposite sign of the
	// stored eye-space z.
	EXPECT_EQ(near_out, -light.near_z);
	EXPECT_EQ(far_out, -light.far_z);
	EXPECT_LT(near_out, far_out);

	double MVP[16];
	// Projection times model-view takes a world point straight to the light's clip space.
	multMatrices(MVP, light.projection, light.modelview);
	double reach[3] = {0, 0, 0};
	for (int i = 0; i < 8; ++i) {
		double w[3], c[4];
		world_corner(view, i, w);
		for (int r = 0; r < 4; ++r) c[r] = MVP[r] * w[0] + MVP[4 + r] * w[1] + MVP[8 + r] * w[2] + MVP[12 + r];
		for (int k = 0; k < 3; ++k) {
			EXPECT_LE(std::fabs(c[k] / c[3]), 1 + 1e-9) << "corner " << i << " axis " << k;
			// The largest absolute coordinate per axis is collected to tell a tight box from one
			// that is merely big enough: in a box twice too wide no corner would get past 0.5.
			reach[k] = std::fmax(reach[k], std::fabs(c[k] / c[3]));
		}
	}
	for (int k = 0; k < 3; ++k) EXPECT_NEAR(reach[k], 1, 1e-9) << "the box is tight along " << k;
}

TEST(Camera, LookAtCameraOfASingularViewChangesNothing)
{
	xcam_class view, light;
	// A frustum set beforehand differs from a new camera, so a partial reset of the light would
	// show in the final byte comparison.
	light.SetupFrustum(-1, 1, -1, 1, 1, 10);
	xcam_class before(light);
	memset(view.projection, 0, sizeof(view.projection));
	double dir[3] = {0, -1, 0}, near_out = 7, far_out = 8;
	light.LookAtCamera(&view, dir, 10, near_out, far_out);
	EXPECT_EQ(near_out, 7);
	EXPECT_EQ(far_out, 8);
	EXPECT_EQ(memcmp(&light, &before, sizeof(light)), 0);
}

// ---------------------------------------------------------------- with OpenGL

class CameraInOpenGL : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::string why;
		ASSERT_TRUE(test_gl_window(&why)) << why;
		// Window offset and interface scale enter into mtr_to_pix, so the tests start from neutral
		// values.
		mnw.wind_off_x = mnw.wind_off_y = 0;
		mnw.ui_scale = 1;
	}
	// The viewport, the model-view and the window offsets outlive a test, so they are put back for
	// the ones that follow.
	void TearDown() override
	{
		glViewport(0, 0, 1024, 768);
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		mnw.wind_off_x = mnw.wind_off_y = 0;
	}
};

TEST_F(CameraInOpenGL, AxisQueriesReadTheModelViewOnce)
{
	double rot[16];
	buildRotation(rot, 90, 0, 1, 0);  // +x turned onto -z: looking along +x
	glMatrixMode(GL_MODELVIEW);
	glLoadMatrixd(rot);
	xcam_class cam;
	double dir[3], up[3];
	cam.CalcDirection(dir);
	expect_vec(dir, 1, 0, 0);
	// The first query copies OpenGL's model-view into the camera and clears the flag.
	EXPECT_EQ(cam.reread_modelview, 0);
	// Had the camera read the matrix a second time, the direction below would be (0, 0, -1).
	glLoadIdentity();  // not read again
	cam.CalcUp(up);
	cam.CalcDirection(dir);
	expect_vec(dir, 1, 0, 0);
	expect_vec(up, 0, 1, 0);
}

TEST_F(CameraInOpenGL, WindowPositionsThroughTheViewport)
{
	// Window position = (viewport position - offset) / scale, with one influence varied at a time:
	// 100 + 400 / 2 = 300, then 512 - 262 = 250, then 512 / 2 = 256.
	struct {
		int vx, vy, vw, vh;
		float off_x, off_y, scale;
		double pix[2];
	} cases[] = {
		{0, 0, 1024, 768, 0, 0, 1, {512, 384}},
		{100, 50, 400, 300, 0, 0, 1, {300, 200}},
		{0, 0, 1024, 768, 262, 234, 1, {250, 150}},
		{0, 0, 1024, 768, 0, 0, 2, {256, 192}},
	};
	for (const auto& c : cases) {
		glViewport(c.vx, c.vy, c.vw, c.vh);
		mnw.wind_off_x = c.off_x, mnw.wind_off_y = c.off_y, mnw.ui_scale = c.scale;
		xcam_class cam;
		cam.SetupPerspective(60, 1, 1, 100);
		cam.LookAtPtFromPt(3, 4, 5, 3, 4, -20, 0, 1, 0);
		// The point lies on the line of sight, so it lands in the middle of the viewport whatever
		// the field of view.
		double centre[3] = {3, 4, -10}, pix[2];
		cam.mtr_to_pix(centre, pix);
		EXPECT_NEAR(pix[0], c.pix[0], 1e-3) << c.vx << " " << c.off_x << " " << c.scale;
		EXPECT_NEAR(pix[1], c.pix[1], 1e-3);
	}
	// The 2-D set-up maps a point onto its own window position.
	glViewport(0, 0, 1024, 768);
	mnw.wind_off_x = mnw.wind_off_y = 0, mnw.ui_scale = 1;
	xcam_class flat;
	flat.SetupOrtho(0, 1024, 0, 768, -1, 1);
	double p[3] = {100, 200, 0}, pix[2];
	flat.mtr_to_pix(p, pix);
	EXPECT_NEAR(pix[0], 100, 1e-9);
	EXPECT_NEAR(pix[1], 200, 1e-9);
}

}  // namespace
