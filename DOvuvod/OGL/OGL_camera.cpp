// The camera and its two debug switches.
#include "OGL/OGL_camera.h"

#include <cmath>
#include <cstring>

#include "UTL/UTL_stat.h"

xcam_class xcam;

// Debug switches: shrink the clipping window or the culling window to its middle tenth.
static UTL_stat gKillCull("perf/kill_cull", stat_debug, 0.0f);
static UTL_stat gKillClip("perf/kill_clip", stat_debug, 0.0f);

namespace {

void identity(double* m)
{
	memset(m, 0, 16 * sizeof(double));
	m[0] = m[5] = m[10] = m[15] = 1.0;
}

void ortho_matrix(double* m, double l, double r, double b, double t, double n, double f)
{
	identity(m);
	m[0] = 2.0 / (r - l);
	m[5] = 2.0 / (t - b);
	m[10] = -2.0 / (f - n);
	m[12] = -(r + l) / (r - l);
	m[13] = -(t + b) / (t - b);
	m[14] = -(f + n) / (f - n);
}

void frustum_matrix(double* m, double l, double r, double b, double t, double n, double f)
{
	memset(m, 0, 16 * sizeof(double));
	m[0] = 2.0 * n / (r - l);
	m[5] = 2.0 * n / (t - b);
	m[8] = (r + l) / (r - l);
	m[9] = (t + b) / (t - b);
	m[10] = -(f + n) / (f - n);
	m[11] = -1.0;
	m[14] = -2.0 * f * n / (f - n);
}

// lo + k * (hi - lo) in single precision, kept between lo and hi.
double lerp_clamped(double lo, double hi, float k)
{
	float v = (float)lo + k * ((float)hi - (float)lo);
	float a = (float)(lo < hi ? lo : hi), b = (float)(lo < hi ? hi : lo);
	return v < a ? a : (v > b ? b : v);
}

// A switch is on when its value is not 0 (or not a number).
bool switched_on(const UTL_stat& s) { return !(s.own_value == 0.0f); }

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
	normalise(out);
}

}  // namespace

xcam_class::xcam_class()
{
	identity(projection);
	identity(modelview);
	is_ortho = 1;
	matrices_changed = 1;
	reread_modelview = 1;
}

xcam_class::xcam_class(xcam_class* other)
{
	if (other) *this = *other;
}

void xcam_class::SetupOrtho(double left, double right, double bottom, double top, double near_d, double far_d)
{
	is_ortho = 1;
	ortho_matrix(projection, left, right, bottom, top, near_d, far_d);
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
	if (switched_on(gKillClip)) {
		l = lerp_clamped(left, right, 0.45f), r = lerp_clamped(left, right, 0.55f);
		b = lerp_clamped(bottom, top, 0.45f), t = lerp_clamped(bottom, top, 0.55f);
	}
	frustum_matrix(projection, l, r, b, t, near_d, far_d);

	l = left, r = right, b = bottom, t = top;
	if (switched_on(gKillCull)) {
		l = lerp_clamped(left, right, 0.45f), r = lerp_clamped(left, right, 0.55f);
		b = lerp_clamped(bottom, top, 0.45f), t = lerp_clamped(bottom, top, 0.55f);
	}
	double A[3] = {l, t, -near_d}, B[3] = {r, t, -near_d}, C[3] = {l, b, -near_d}, D[3] = {r, b, -near_d};
	normalise(A), normalise(B), normalise(C), normalise(D);
	cross(A, B, plane_top);
	cross(C, A, plane_left);
	cross(B, D, plane_right);
	cross(D, C, plane_bottom);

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

void xcam_class::Identity()
{
	identity(modelview);
	matrices_changed = 1;
}

void xcam_class::Translate(double x, double y, double z)
{
	for (int i = 0; i < 3; ++i)
		modelview[12 + i] += modelview[i] * x + modelview[4 + i] * y + modelview[8 + i] * z;
	modelview[15] += modelview[3] * x + modelview[7] * y + modelview[11] * z;
	matrices_changed = 1;
}

bool xcam_class::GetFOVHalfCosines(float* horizontal, float* vertical)
{
	if (is_ortho) return false;
	if (horizontal) *horizontal = (float)((plane_left[0] - plane_right[0]) * 0.5);
	if (vertical) *vertical = (float)((plane_bottom[1] - plane_top[1]) * 0.5);
	return true;
}
