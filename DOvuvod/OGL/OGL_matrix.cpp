// Matrix functions of the camera.
//
//   basics ..... gIdentity, setIdentityMatrix, copyMatrix, transposeMatrix, addMatrices, multMatrices
//   inverse .... invertMatrix (Gauss-Jordan, partial pivoting)
//   builders ... buildFrustumMatrix, buildPerspectiveMatrix, buildOrthoMatrix, buildLookAtMatrix,
//                buildRotation
//   in place ... applyTranslation, applyRotation
//   misc ....... vec3_assign, printMatrix
#include "OGL/OGL_matrix.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

// Builds, combines and inverts 4 x 4 matrices of doubles, stored column by column as OpenGL
// expects: entry (row r, column c) is m[4 * c + r], and the translation sits in m[12] to m[14].
// The builders overwrite the whole matrix, while the in-place functions multiply a further
// transform onto the right of an existing one. Callers own all arrays, and the only shared data is
// the constant identity. Angles are in degrees.
const double gIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

// Pi / 180.
const double k_deg_to_rad = 0.017453292519943295;

// Entry of row r, column c.
inline double& at(double* m, int r, int c) { return m[4 * c + r]; }
inline double at(const double* m, int r, int c) { return m[4 * c + r]; }

double length3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Divides by the length unless it is 0.
void normalise3(double* v)
{
	// A zero vector stays zero instead of turning into NaNs.
	double len = length3(v);
	if (len != 0.0) v[0] /= len, v[1] /= len, v[2] /= len;
}

void cross3(double* out, const double* u, const double* v)
{
	// out must not be u or v, since each component is written while the inputs are still being
	// read.
	out[0] = u[1] * v[2] - u[2] * v[1];
	out[1] = u[2] * v[0] - u[0] * v[2];
	out[2] = u[0] * v[1] - u[1] * v[0];
}

double dot3(const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

// Rotation about one coordinate axis: the two entries that carry +s and -s for a positive axis.
void single_axis_rotation(double* m, int cos_a, int cos_b, int plus_s, int minus_s, double c, double s, bool positive)
{
	// Writes four entries only and relies on the identity already in m for the rest. For 90
	// degrees about +z, m[1] = 1 and m[4] = -1, which takes the x axis to the y axis.
	m[cos_a] = m[cos_b] = c;
	m[plus_s] = positive ? s : -s;
	m[minus_s] = positive ? -s : s;
}

}  // namespace

// ---------------------------------------------------------------- basics

void setIdentityMatrix(double* m) { memcpy(m, gIdentity, sizeof(gIdentity)); }

void copyMatrix(double* dst, double* src) { memcpy(dst, src, 16 * sizeof(double)); }

void transposeMatrix(double* out, double* in)
{
	// out must be a different array from in, or entries would be overwritten before they are read.
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c) at(out, r, c) = at(in, c, r);
}

void addMatrices(double* out, double* a, double* b)
{
	// Works entry by entry, so out may be a or b.
	for (int i = 0; i < 16; ++i) out[i] = a[i] + b[i];
}

void multMatrices(double* out, const double* a, const double* b)
{
	// out must be neither a nor b. On a column vector the product applies b first, then a.
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			at(out, r, c) = at(a, r, 0) * at(b, 0, c) + at(a, r, 1) * at(b, 1, c) + at(a, r, 2) * at(b, 2, c) +
				at(a, r, 3) * at(b, 3, c);
}

// ---------------------------------------------------------------- inverse

int invertMatrix(double* out, const double* in)
{
	// Augmented rows: the row of in, then the row of the identity.
	double w[4][8];
	// The work happens on this copy, so out may be the same array as in, and out stays untouched
	// when 0 is returned.
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c) {
			w[r][c] = at(in, r, c);
			w[r][4 + c] = r == c ? 1.0 : 0.0;
		}

	for (int col = 0; col < 4; ++col) {
		// Taking the largest entry of the column as pivot limits rounding errors and gets past a
		// zero on the diagonal.
		int pivot = col;
		for (int r = col + 1; r < 4; ++r)
			if (std::fabs(w[r][col]) > std::fabs(w[pivot][col])) pivot = r;
		if (pivot != col)
			for (int c = 0; c < 8; ++c) std::swap(w[pivot][c], w[col][c]);
		// The largest candidate is 0, so the matrix is singular. The comparison is exact: a nearly
		// singular matrix goes on.
		if (w[col][col] == 0.0) return 0;
		for (int r = col + 1; r < 4; ++r) {
			// With a pivot of 2 and a 6 below it, k = 3, and 6 - 3 * 2 clears the entry.
			double k = w[r][col] / w[col][col];
			for (int c = col; c < 8; ++c)
				if (c < 4 || w[col][c] != 0.0) w[r][c] -= k * w[col][c];
		}
	}

	// Back substitution from the bottom row up.
	for (int r = 3; r >= 0; --r) {
		// Kept in a variable because the loop turns w[r][r] itself into 1.
		double p = w[r][r];
		for (int c = 0; c < 8; ++c) w[r][c] /= p;
		for (int above = 0; above < r; ++above) {
			double k = w[above][r];
			for (int c = 0; c < 8; ++c) w[above][c] -= k * w[r][c];
		}
	}

	// The left half is now the identity, which makes the right half the inverse.
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c) at(out, r, c) = w[r][4 + c];
	return 1;
}

// ---------------------------------------------------------------- builders

void buildFrustumMatrix(double* m, double l, double r, double b, double t, double n, double f)
{
	// l and r, b and t, n and f must differ pairwise, as their differences are divisors. With n =
	// 1 and f = 3, m[10] = -2 and m[14] = -3: z = -1 gives -1 / 1 = -1 and z = -3 gives 3 / 3 = 1.
	memset(m, 0, 16 * sizeof(double));
	m[0] = 2.0 * n / (r - l);
	m[5] = 2.0 * n / (t - b);
	m[8] = (r + l) / (r - l);
	m[9] = (t + b) / (t - b);
	m[10] = -(f + n) / (f - n);
	// Makes w = -z, the divisor that produces perspective; m[15] stays 0 for the same reason.
	m[11] = -1.0;
	m[14] = -2.0 * f * n / (f - n);
}

void buildPerspectiveMatrix(double* m, double fovy, double aspect, double n, double f)
{
	// fovy is the full vertical angle, so dividing by 360 gives half of it in radians: 90 degrees
	// yield tan(45) = 1 and h = n.
	double h = std::tan(fovy * M_PI / 360.0) * n;
	buildFrustumMatrix(m, -h * aspect, h * aspect, -h, h, n, f);
}

void buildOrthoMatrix(double* m, double l, double r, double b, double t, double n, double f)
{
	// With l = 0 and r = 800, m[0] = 0.0025 and m[12] = -1, so x = 0 lands on -1 and x = 800 on 1.
	memset(m, 0, 16 * sizeof(double));
	m[0] = 2.0 / (r - l);
	m[5] = 2.0 / (t - b);
	m[10] = -2.0 / (f - n);
	m[12] = -(r + l) / (r - l);
	m[13] = -(t + b) / (t - b);
	m[14] = -(f + n) / (f - n);
	m[15] = 1.0;
}

void buildLookAtMatrix(double* m, double eye_x, double eye_y, double eye_z, double at_x, double at_y, double at_z,
	double up_x, double up_y, double up_z)
{
	double eye[3] = {eye_x, eye_y, eye_z};
	double up[3] = {up_x, up_y, up_z};
	// Points from the target back to the eye, because the camera looks along its negative z axis.
	double f[3] = {eye_x - at_x, eye_y - at_y, eye_z - at_z};
	normalise3(f);
	double s[3], u[3];
	// up needs neither unit length nor a right angle to the view, but parallel to it the product
	// is zero and s and u stay zero.
	cross3(s, up, f);
	cross3(u, f, s);  // from s before it is normalised
	normalise3(s);
	normalise3(u);

	// The axes go into the rows, the inverse of the camera's own rotation.
	for (int c = 0; c < 3; ++c) {
		at(m, 0, c) = s[c];
		at(m, 1, c) = u[c];
		at(m, 2, c) = f[c];
		at(m, 3, c) = 0.0;
	}
	// Moves the eye to the origin, measured along the new axes.
	m[12] = -dot3(s, eye);
	m[13] = -dot3(u, eye);
	m[14] = -dot3(f, eye);
	m[15] = 1.0;
}

void buildRotation(double* m, double angle, double x, double y, double z)
{
	setIdentityMatrix(m);
	double c = std::cos(angle * k_deg_to_rad), s = std::sin(angle * k_deg_to_rad);
	// On a coordinate axis only the sign of the component counts, not its length, so a tiny one
	// still rotates.
	if (y == 0.0 && z == 0.0 && x != 0.0) return single_axis_rotation(m, 5, 10, 6, 9, c, s, x > 0.0);
	if (x == 0.0 && z == 0.0 && y != 0.0) return single_axis_rotation(m, 0, 10, 8, 2, c, s, y > 0.0);
	if (x == 0.0 && y == 0.0 && z != 0.0) return single_axis_rotation(m, 0, 5, 1, 4, c, s, z > 0.0);

	double len = std::sqrt(x * x + y * y + z * z);
	// The axis is too short to give a direction, and m remains the identity.
	if (len <= 0.0001) return;
	x /= len, y /= len, z /= len;
	double k = 1.0 - c;
	m[0] = x * x * k + c;
	m[4] = x * y * k - z * s;
	m[8] = x * z * k + y * s;
	m[1] = x * y * k + z * s;
	m[5] = y * y * k + c;
	m[9] = y * z * k - x * s;
	m[2] = x * z * k - y * s;
	m[6] = y * z * k + x * s;
	m[10] = z * z * k + c;
}

// ---------------------------------------------------------------- in place

void applyTranslation(double* m, double x, double y, double z)
{
	// Equals m times a translation matrix. Only the last column changes and it is not among the
	// columns multiplied, so no copy is needed.
	for (int i = 0; i < 4; ++i) m[12 + i] += x * m[i] + y * m[4 + i] + z * m[8 + i];
}

void applyRotation(double* m, double angle, double x, double y, double z)
{
	// multMatrices cannot write into its own input, hence the separate product.
	double rot[16], product[16];
	buildRotation(rot, angle, x, y, z);
	multMatrices(product, m, rot);
	copyMatrix(m, product);
}

// ---------------------------------------------------------------- misc

double* vec3_assign(double* v, double x, double y, double z)
{
	v[0] = x, v[1] = y, v[2] = z;
	return v;
}

void printMatrix(char* label, double* m)
{
	puts(label);
	// Prints by rows although storage is by columns; the last row adds a blank line.
	for (int r = 0; r < 4; ++r)
		printf(r < 3 ? " [ %f %f %f %f ]\n" : " [ %f %f %f %f ]\n\n", m[r], m[4 + r], m[8 + r], m[12 + r]);
}
