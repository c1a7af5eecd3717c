// The camera and its two debug switches.
//
//   set-up ...... constructors, SetupOrtho, SetupFrustum, SetupPerspective, fake far plane
//   model-view .. Identity, Translate, Rotate, LookAtPtFromPt, LookAtPtFromDir, LookAtCamera
//   queries ..... GetFOVHalfCosines, CalcUp, CalcDirection, CalcRight, billboards, mtr_to_pix
//   bounds ...... GetFrustumBounds, accum_segment
#include "OGL/OGL_camera.h"

#include <cmath>

#include "GenC/hl_globals.h"
#include "OGL/OGL_matrix.h"
#include "UTL/UTL_stat.h"
#include "platform/gl.h"

xcam_class xcam;

// Debug switches: shrink the clipping window or the culling window to its middle tenth.
static UTL_stat gKillCull("perf/kill_cull", stat_debug, 0.0f);
static UTL_stat gKillClip("perf/kill_clip", stat_debug, 0.0f);

namespace {

const double k_deg_to_rad = 0.017453292519943295;
const double k_no_bound = 9900000000.0;

// lo + k * (hi - lo) in single precision, kept between lo and hi.
double lerp_clamped(double lo, double hi, float k)
{
	float v = (float)lo + k * ((float)hi - (float)lo);
	float a = (float)(lo < hi ? lo : hi), b = (float)(lo < hi ? hi : lo);
	return v < a ? a : (v > b ? b : v);
}

// A switch is on when its value is not 0 (or not a number).
bool switched_on(const UTL_stat& s) { return !(s.own_value == 0.0f); }

// Leaves a zero-length vector unchanged.
void normalise(double* v)
{
	double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
	if (len > 0.0) v[0] /= len, v[1] /= len, v[2] /= len;
}

void cross(const double* u, const double* v, double* out)
{
	out[0] = u[1] * v[2] - u[2] * v[1];
	out[1] = u[2] * v[0] - u[0] * v[2];
	out[2] = u[0] * v[1] - u[1] * v[0];
}

void unit_cross(const double* u, const double* v, double* out)
{
	cross(u, v, out);
	normalise(out);
}

// out = m x v for a 4-vector v.
void transform4(const double* m, const double* v, double* out)
{
	for (int r = 0; r < 4; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

// xyz of m x (p, 1).
void transform_point(const double* m, const double* p, double* out)
{
	double v[4] = {p[0], p[1], p[2], 1.0}, o[4];
	transform4(m, v, o);
	out[0] = o[0], out[1] = o[1], out[2] = o[2];
}

// Corner i of the normalised view cube: bit 0 right, bit 1 top, bit 2 far.
void cube_corner(int i, double* c)
{
	c[0] = (i & 1) ? 1.0 : -1.0;
	c[1] = (i & 2) ? 1.0 : -1.0;
	c[2] = (i & 4) ? 1.0 : -1.0;
	c[3] = 1.0;
}

// The twelve edges of the cube by corner numbers: near face, far face, the four joining them.
const int k_edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4},
	{0, 4}, {1, 5}, {2, 6}, {3, 7}};

// The shrunk window of the debug switches.
void middle_tenth(double& l, double& r, double& b, double& t)
{
	double left = l, right = r, bottom = b, top = t;
	l = lerp_clamped(left, right, 0.45f), r = lerp_clamped(left, right, 0.55f);
	b = lerp_clamped(bottom, top, 0.45f), t = lerp_clamped(bottom, top, 0.55f);
}

// Grows the box by one point, compared and stored in single precision.
void add_point(const float* p, double* mins, double* maxs)
{
	for (int i = 0; i < 3; ++i) {
		if (p[i] < (float)mins[i]) mins[i] = p[i];
		if (p[i] > (float)maxs[i]) maxs[i] = p[i];
	}
}

void add_point(const double* p, double* mins, double* maxs)
{
	float f[3] = {(float)p[0], (float)p[1], (float)p[2]};
	add_point(f, mins, maxs);
}

float clamp_between(float v, float a, float b)
{
	float lo = a < b ? a : b, hi = a < b ? b : a;
	return v < lo ? lo : (v > hi ? hi : v);
}

// The point of the segment lo-hi at height y, in single precision.
void add_crossing(const double* lo, const double* hi, double y, double* mins, double* maxs)
{
	float L[3] = {(float)lo[0], (float)lo[1], (float)lo[2]};
	float H[3] = {(float)hi[0], (float)hi[1], (float)hi[2]};
	float Y = (float)y, p[3];
	p[1] = Y;
	for (int i = 0; i < 3; i += 2) {
		if (H[1] == L[1])
			p[i] = (L[i] + H[i]) * 0.5f;
		else
			p[i] = clamp_between(L[i] + (H[i] - L[i]) / (H[1] - L[1]) * (Y - L[1]), L[i], H[i]);
	}
	add_point(p, mins, maxs);
}

// Takes OpenGL's current model-view once, when the camera asks for it.
void reread_if_asked(xcam_class& cam)
{
	if (!cam.reread_modelview) return;
	cam.reread_modelview = 0;
	cam.matrices_changed = 1;
	glGetDoublev(GL_MODELVIEW_MATRIX, cam.modelview);
}

}  // namespace

// ---------------------------------------------------------------- set-up

xcam_class::xcam_class()
{
	setIdentityMatrix(projection);
	setIdentityMatrix(modelview);
	is_ortho = 1;
	matrices_changed = 1;
	reread_modelview = 1;
}

xcam_class::xcam_class(xcam_class* other) : xcam_class()
{
	if (other) *this = *other;
}

void xcam_class::SetupOrtho(double left, double right, double bottom, double top, double near_d, double far_d)
{
	is_ortho = 1;
	buildOrthoMatrix(projection, left, right, bottom, top, near_d, far_d);
	ortho_top = top;
	ortho_left = left;
	ortho_right = right;
	ortho_bottom = bottom;
	near_z = -near_d;
	far_z = fake_far_z = -far_d;
	matrices_changed = 1;
}

void xcam_class::SetupFrustum(double left, double right, double bottom, double top, double near_d, double far_d)
{
	is_ortho = 0;
	double l = left, r = right, b = bottom, t = top;
	if (switched_on(gKillClip)) middle_tenth(l, r, b, t);
	buildFrustumMatrix(projection, l, r, b, t, near_d, far_d);

	l = left, r = right, b = bottom, t = top;
	if (switched_on(gKillCull)) middle_tenth(l, r, b, t);
	double A[3] = {l, t, -near_d}, B[3] = {r, t, -near_d}, C[3] = {l, b, -near_d}, D[3] = {r, b, -near_d};
	normalise(A), normalise(B), normalise(C), normalise(D);
	unit_cross(A, B, plane_top);
	unit_cross(C, A, plane_left);
	unit_cross(B, D, plane_right);
	unit_cross(D, C, plane_bottom);

	near_z = -near_d;
	far_z = fake_far_z = -far_d;
	matrices_changed = 1;
}

void xcam_class::SetupPerspective(double fovy, double aspect, double near_d, double far_d)
{
	double h = std::tan(fovy * M_PI / 360.0) * near_d;
	SetupFrustum(-h * aspect, h * aspect, -h, h, near_d, far_d);
}

void xcam_class::SetFakeFarClippingPlane(double dist)
{
	fake_far_z = (float)-dist > (float)far_z ? -dist : far_z;
}

void xcam_class::ResetFakeFarClippingPlane() { fake_far_z = far_z; }

// ---------------------------------------------------------------- model-view

void xcam_class::Identity()
{
	setIdentityMatrix(modelview);
	matrices_changed = 1;
}

void xcam_class::Translate(double x, double y, double z)
{
	applyTranslation(modelview, x, y, z);
	matrices_changed = 1;
}

void xcam_class::Rotate(double angle, double x, double y, double z)
{
	applyRotation(modelview, angle, x, y, z);
	matrices_changed = 1;
}

void xcam_class::LookAtPtFromPt(double eye_x, double eye_y, double eye_z, double at_x, double at_y, double at_z,
	double up_x, double up_y, double up_z)
{
	buildLookAtMatrix(modelview, eye_x, eye_y, eye_z, at_x, at_y, at_z, up_x, up_y, up_z);
	matrices_changed = 1;
}

void xcam_class::LookAtPtFromDir(double x, double y, double z, double heading, double pitch, double dist)
{
	double h = heading * k_deg_to_rad, p = pitch * k_deg_to_rad;
	LookAtPtFromPt(x + dist * std::cos(p) * std::cos(h), y + dist * std::sin(p), z + dist * std::cos(p) * std::sin(h),
		x, y, z, 0, 1, 0);
}

void xcam_class::LookAtCamera(xcam_class* other, double* dir, double dist, double& near_out, double& far_out)
{
	double IP[16], IM[16];
	if (!invertMatrix(IP, other->projection) || !invertMatrix(IM, other->modelview)) return;
	double eye[3] = {IM[12], IM[13], IM[14]};
	LookAtPtFromPt(eye[0] - dist * dir[0], eye[1] - dist * dir[1], eye[2] - dist * dir[2], eye[0], eye[1], eye[2], 0,
		1, 0);

	double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
	for (int i = 0; i < 8; ++i) {
		double c[4], e[4], q[4], p[3];
		cube_corner(i, c);
		transform4(IP, c, e);
		transform4(IM, e, q);
		for (int k = 0; k < 3; ++k) q[k] /= q[3];
		transform_point(modelview, q, p);
		for (int k = 0; k < 3; ++k) lo[k] = std::fmin(lo[k], p[k]), hi[k] = std::fmax(hi[k], p[k]);
	}

	is_ortho = 1;
	buildOrthoMatrix(projection, lo[0], hi[0], lo[1], hi[1], -hi[2], -lo[2]);
	ortho_top = hi[1];
	ortho_left = lo[0];
	ortho_right = hi[0];
	ortho_bottom = lo[1];
	near_z = hi[2];
	far_z = fake_far_z = lo[2];
	matrices_changed = 1;
	near_out = -hi[2];
	far_out = -lo[2];
}

// ---------------------------------------------------------------- queries

bool xcam_class::GetFOVHalfCosines(float* horizontal, float* vertical)
{
	if (is_ortho) return false;
	if (horizontal) *horizontal = (float)((plane_left[0] - plane_right[0]) * 0.5);
	if (vertical) *vertical = (float)((plane_bottom[1] - plane_top[1]) * 0.5);
	return true;
}

// Row r of the model-view's upper part (a column of its transpose) plus its w entry: the world
// direction of eye axis r, as the transpose of a rigid transform gives it.
void xcam_class::CalcUp(double* up)
{
	reread_if_asked(*this);
	for (int c = 0; c < 3; ++c) up[c] = modelview[4 * c + 1] + modelview[4 * c + 3];
	normalise(up);
}

void xcam_class::CalcDirection(double* dir)
{
	reread_if_asked(*this);
	for (int c = 0; c < 3; ++c) dir[c] = -modelview[4 * c + 2] + modelview[4 * c + 3];
	normalise(dir);
}

void xcam_class::CalcRight(double* right)
{
	double dir[3], up[3];
	CalcDirection(dir);
	CalcUp(up);
	cross(dir, up, right);
}

void xcam_class::CalcBillboardCamera(float* right, float* up)
{
	double dir[3], u[3], r[3];
	CalcDirection(dir);
	CalcUp(u);
	unit_cross(dir, u, r);
	for (int i = 0; i < 3; ++i) right[i] = (float)r[i], up[i] = (float)u[i];
}

void xcam_class::CalcBillboardGround(float* right, float* up)
{
	static const double k_world_up[3] = {0, 1, 0};
	double dir[3], r[3], u[3];
	CalcDirection(dir);
	unit_cross(dir, k_world_up, r);
	unit_cross(r, dir, u);
	for (int i = 0; i < 3; ++i) right[i] = (float)r[i], up[i] = (float)u[i];
}

void xcam_class::mtr_to_pix(double* xyz, double* pix)
{
	double p[4] = {xyz[0], xyz[1], xyz[2], 1.0}, e[4], c[4];
	transform4(modelview, p, e);
	transform4(projection, e, c);
	if (c[3] != 0.0) c[0] /= c[3], c[1] /= c[3];
	float vp[4] = {0, 0, 0, 0};
	glGetFloatv(GL_VIEWPORT, vp);
	pix[0] = ((c[0] + 1.0) * 0.5 * vp[2] + vp[0] - mnw.wind_off_x) / mnw.ui_scale;
	pix[1] = ((c[1] + 1.0) * 0.5 * vp[3] + vp[1] - mnw.wind_off_y) / mnw.ui_scale;
}

// ---------------------------------------------------------------- bounds

bool xcam_class::GetFrustumBounds(double max_dist, double y_lo, double y_hi, double* mins, double* maxs)
{
	for (int i = 0; i < 3; ++i) mins[i] = k_no_bound, maxs[i] = -k_no_bound;
	double IM[16], IP[16];
	if (!invertMatrix(IM, modelview)) return false;
	if (!is_ortho && !invertMatrix(IP, projection)) return false;
	const double d = -max_dist, zf = d > far_z ? d : far_z;

	double world[8][3];
	for (int i = 0; i < 8; ++i) {
		double c[4], e[4];
		cube_corner(i, c);
		if (is_ortho) {
			// The box's own eye-space depths: the near plane and the far bound.
			e[0] = (i & 1) ? ortho_right : ortho_left;
			e[1] = (i & 2) ? ortho_top : ortho_bottom;
			e[2] = (i & 4) ? zf : near_z;
		} else {
			transform4(IP, c, e);
			for (int k = 0; k < 3; ++k) e[k] /= e[3];
			if (e[2] < d) {
				float k = (float)(d / e[2]);  // back onto the plane z = d along the corner's ray
				e[0] *= k, e[1] *= k, e[2] *= k;
			}
		}
		transform_point(IM, e, world[i]);
	}
	for (const auto& edge : k_edges) accum_segment(y_lo, y_hi, world[edge[0]], world[edge[1]], mins, maxs);
	return mins[0] <= maxs[0];
}

void accum_segment(double y_lo, double y_hi, double* a, double* b, double* mins, double* maxs)
{
	const double* L = b[1] < a[1] ? b : a;
	const double* H = L == a ? b : a;
	auto in_band = [&](double y) { return y_lo <= y && y <= y_hi; };

	if (L[1] == H[1]) {
		if (in_band(L[1])) add_point(L, mins, maxs), add_point(H, mins, maxs);
		return;
	}
	if (y_lo == y_hi) {
		if (L[1] <= y_lo && y_lo <= H[1]) add_crossing(L, H, y_lo, mins, maxs);
		return;
	}
	if (in_band(L[1])) add_point(L, mins, maxs);
	if (in_band(H[1])) add_point(H, mins, maxs);
	if (L[1] < y_lo && y_lo < H[1]) add_crossing(L, H, y_lo, mins, maxs);
	if (L[1] < y_hi && y_hi < H[1]) add_crossing(L, H, y_hi, mins, maxs);
}
