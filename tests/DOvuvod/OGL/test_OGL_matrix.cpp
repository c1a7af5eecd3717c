// The matrix functions: products, inverses and the builders, by hand and against the matrices
// OpenGL itself builds (glRotated, glOrtho, glFrustum, the look-at formula), read back with
// glGetDoublev.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "OGL/OGL_matrix.h"
#include "platform/gl.h"
#include "support/gl_window.h"

namespace {

// Entries are numbered down the columns, as OpenGL stores them: entry i is row i % 4, column i /
// 4, so a message about entry 13 means row 1 of the translation column.
void expect_matrix_near(const double* got, const double* want, double tol, const std::string& what)
{
	for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " entry " << i;
}

void translation(double* m, double x, double y, double z)
{
	setIdentityMatrix(m);
	m[12] = x, m[13] = y, m[14] = z;
}

void scale(double* m, double s)
{
	setIdentityMatrix(m);
	m[0] = m[5] = m[10] = s;
}

// out = m x v
void apply(const double* m, const double* v, double* out)
{
	// Treats v as a column vector, so the entry for row r and column c is m[4 * c + r], and the
	// fourth component of v decides whether the translation counts.
	for (int r = 0; r < 4; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

TEST(Matrix, ProductsOfTranslationAndScale)
{
	struct {
		bool translate_first;
		double t12, t13, t14;
	} cases[] = {
		{true, 1, 2, 3},   // T x S: the translation is left alone
		{false, 2, 4, 6},  // S x T: the scale grows the translation
	};
	for (const auto& c : cases) {
		double T[16], S[16], out[16];
		translation(T, 1, 2, 3);
		scale(S, 2);
		if (c.translate_first)
			multMatrices(out, T, S);
		else
			multMatrices(out, S, T);
		// The diagonal is the same in both orders; only the fourth column tells them apart. With S
		// x T it is 2 * (1, 2, 3) = (2, 4, 6). The numbers are small integers, so exact comparison
		// works.
		EXPECT_EQ(out[0], 2);
		EXPECT_EQ(out[5], 2);
		EXPECT_EQ(out[10], 2);
		EXPECT_EQ(out[12], c.t12);
		EXPECT_EQ(out[13], c.t13);
		EXPECT_EQ(out[14], c.t14);
		EXPECT_EQ(out[15], 1);
	}
}

TEST(Matrix, CopyTransposeAddAndAssign)
{
	double a[16], b[16], t[16], sum[16];
	// Each entry holds its own index, so any value that lands in the wrong place names where it
	// came from.
	for (int i = 0; i < 16; ++i) a[i] = i;
	copyMatrix(b, a);
	EXPECT_EQ(memcmp(a, b, sizeof(a)), 0);
	transposeMatrix(t, a);
	EXPECT_EQ(t[1], 4);   // row 1 column 0 of the transpose = row 0 column 1 of a
	EXPECT_EQ(t[12], 3);
	addMatrices(sum, a, b);
	EXPECT_EQ(sum[15], 30);
	double v[3];
	// Compares pointers: the function hands back the vector it was given, so a call can be used as
	// an argument.
	EXPECT_EQ(vec3_assign(v, 1, 2, 3), v);
	EXPECT_EQ(v[2], 3);
}

TEST(Matrix, InverseOfARigidTransformUndoesIt)
{
	double R[16], T[16], M[16], inv[16], back[16];
	buildRotation(R, 37, 1, 2, 3);
	translation(T, 5, -6, 7);
	// The rotation acts first and the translation second, which fills both the upper 3 x 3 block
	// and the fourth column; the inverse has to undo them together.
	multMatrices(M, T, R);
	ASSERT_EQ(invertMatrix(inv, M), 1);
	multMatrices(back, inv, M);
	expect_matrix_near(back, gIdentity, 1e-12, "inverse x matrix");
}

TEST(Matrix, InverseNeedsRowSwaps)
{
	// A permutation: the first pivot of every column sits below the diagonal.
	double P[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}, inv[16], back[16];
	ASSERT_EQ(invertMatrix(inv, P), 1);
	// Multiplies from the other side than the rigid case. The matrix holds only zeros and ones, so
	// the tolerance can be close to exact.
	multMatrices(back, P, inv);
	expect_matrix_near(back, gIdentity, 1e-15, "permutation");
}

TEST(Matrix, SingularMatricesReportFailureAndLeaveTheOutputAlone)
{
	double zero[16] = {};
	double flat[16];  // scales z to nothing
	setIdentityMatrix(flat);
	// Unlike the zero matrix, this one has usable pivots in its other columns, so the failure may
	// only be found after part of the work is done.
	flat[10] = 0;
	for (const double* m : {(const double*)zero, (const double*)flat}) {
		double out[16];
		// A marker in every entry: an inverse written step by step into the output would leave
		// some of them changed before the failure is known.
		for (int i = 0; i < 16; ++i) out[i] = 42;
		EXPECT_EQ(invertMatrix(out, m), 0);
		for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], 42);
	}
}

TEST(Matrix, RotationCases)
{
	struct {
		double angle, x, y, z;
		double in[3], out[3];
	} cases[] = {
		{90, -1, 0, 0, {0, 1, 0}, {0, 0, -1}},       // about -x: +y onto -z
		{90, 1, 0, 0, {0, 1, 0}, {0, 0, 1}},         // about +x: +y onto +z
		{90, 0, 1, 0, {1, 0, 0}, {0, 0, -1}},        // about +y: +x onto -z
		{90, 0, 0, 1, {1, 0, 0}, {0, 1, 0}},         // about +z: +x onto +y
		{90, 0, 0, -1, {1, 0, 0}, {0, -1, 0}},       // about -z
		{120, 1, 1, 1, {1, 0, 0}, {0, 1, 0}},        // the diagonal: the axes cycle
		{90, 0, 0, 0, {1, 2, 3}, {1, 2, 3}},         // no axis: identity
		{90, 0.00005, 0, 0.00005, {1, 2, 3}, {1, 2, 3}},  // too short: identity
	};
	for (const auto& c : cases) {
		double m[16], v[4] = {c.in[0], c.in[1], c.in[2], 1}, o[4];
		// The axis need not have unit length: (1, 1, 1) is about 1.73 long and still has to give a
		// pure rotation, without any scaling.
		buildRotation(m, c.angle, c.x, c.y, c.z);
		apply(m, v, o);
		for (int k = 0; k < 3; ++k)
			EXPECT_NEAR(o[k], c.out[k], 1e-12) << c.angle << " about " << c.x << "," << c.y << "," << c.z;
	}
}

TEST(Matrix, BuildersByHand)
{
	double m[16], f[16];
	// From (0, 0, 5) toward the origin with y up, the camera's axes are the world's own, so only
	// the shift by -5 along z is left.
	buildLookAtMatrix(m, 0, 0, 5, 0, 0, 0, 0, 1, 0);
	double want[16];
	translation(want, 0, 0, -5);
	expect_matrix_near(m, want, 1e-15, "look-at down -z");

	buildPerspectiveMatrix(m, 90, 1, 1, 100);
	// Half of 90 degrees has a tangent of 1, so at near distance 1 and aspect 1 the view reaches
	// from -1 to 1 both ways.
	buildFrustumMatrix(f, -1, 1, -1, 1, 1, 100);
	expect_matrix_near(m, f, 1e-15, "perspective 90");

	buildOrthoMatrix(m, 0, 1024, 0, 768, -1, 1);
	// The width of 1024 maps onto the range -1 to 1, hence 2 / 1024. Entry 13 is -(768 + 0) / 768
	// = -1, and entry 10 is -2 / (1 - -1) = -1.
	EXPECT_DOUBLE_EQ(m[0], 2.0 / 1024);
	EXPECT_DOUBLE_EQ(m[13], -1);
	EXPECT_DOUBLE_EQ(m[10], -1);
}

TEST(Matrix, InPlaceTranslationAndRotation)
{
	double m[16], step[16], want[16];
	buildRotation(m, 30, 0, 1, 0);
	double before[16];
	// applyTranslation overwrites m, so the starting matrix is kept to form the expected product.
	// The step is multiplied on the right, as glTranslated does.
	copyMatrix(before, m);
	applyTranslation(m, 1, 2, 3);
	translation(step, 1, 2, 3);
	multMatrices(want, before, step);
	expect_matrix_near(m, want, 1e-12, "m x translation");

	// Taken again after the translation, so the rotation is checked on a matrix that already has a
	// fourth column.
	copyMatrix(before, m);
	applyRotation(m, 45, 1, 0, 1);
	buildRotation(step, 45, 1, 0, 1);
	multMatrices(want, before, step);
	expect_matrix_near(m, want, 1e-12, "m x rotation");
}

TEST(Matrix, PrintsLabelAndRows)
{
	double m[16];
	translation(m, 1, 2, 3);
	char label[] = "mv";
	testing::internal::CaptureStdout();
	printMatrix(label, m);
	// Storage runs down the columns but printing goes by rows, so the translation in entries 12 to
	// 14 appears at the end of the first three lines.
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
		"mv\n"
		" [ 1.000000 0.000000 0.000000 1.000000 ]\n"
		" [ 0.000000 1.000000 0.000000 2.000000 ]\n"
		" [ 0.000000 0.000000 1.000000 3.000000 ]\n"
		" [ 0.000000 0.000000 0.000000 1.000000 ]\n\n");
}

// ---------------------------------------------------------------- against OpenGL

class MatrixInOpenGL : public ::testing::Test {
protected:
	// The tests build on the modelview matrix, even for projections: glOrtho and glFrustum
	// multiply whichever matrix is current, and gl_matrix reads this one.
	void SetUp() override
	{
		std::string why;
		ASSERT_TRUE(test_gl_window(&why)) << why;
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
	}
	void TearDown() override { glLoadIdentity(); }

	static void gl_matrix(double* m)
	{
		glGetDoublev(GL_MODELVIEW_MATRIX, m);
		// A rejected call, such as glFrustum with a near plane of 0, leaves the matrix as it was;
		// the error check catches it before the comparison misleads.
		ASSERT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
	}
};

// OpenGL keeps its matrices in single precision.
const double k_float_tol = 2e-6;

TEST_F(MatrixInOpenGL, RotationMatchesGlRotated)
{
	const double axes[][4] = {
		{30, 1, 0, 0}, {-30, 1, 0, 0}, {75, -1, 0, 0}, {45, 0, 1, 0}, {200, 0, -3, 0}, {10, 0, 0, 1},
		{-95, 0, 0, -2}, {60, 1, 1, 1}, {33, -2, 0.5, 4}, {270, 0.3, -0.7, 0.1}, {90, 0, 0, 0},
	};
	for (const auto& a : axes) {
		double mine[16], theirs[16];
		buildRotation(mine, a[0], a[1], a[2], a[3]);
		// glRotated multiplies onto the current matrix, so every case starts from the identity.
		glLoadIdentity();
		glRotated(a[0], a[1], a[2], a[3]);
		gl_matrix(theirs);
		expect_matrix_near(mine, theirs, k_float_tol,
			"rotation " + std::to_string(a[0]) + " about " + std::to_string(a[1]) + "," + std::to_string(a[2]) + "," +
				std::to_string(a[3]));
	}
}

TEST_F(MatrixInOpenGL, OrthoAndFrustumMatchOpenGL)
{
	// Left, right, bottom, top, near, far. The first and third boxes have near planes of -1 and
	// -10 and are tried only as orthographic ones.
	const double boxes[][6] = {
		{0, 1024, 0, 768, -1, 1}, {-3, 5, -2, 7, 0.5, 40}, {10, 20, -5, -1, -10, 10}, {-1, 1, -1, 1, 1, 100},
	};
	for (const auto& b : boxes) {
		double mine[16], theirs[16];
		std::string box = std::to_string(b[0]) + "," + std::to_string(b[1]) + "," + std::to_string(b[2]) + "," +
			std::to_string(b[3]) + "," + std::to_string(b[4]) + "," + std::to_string(b[5]);
		buildOrthoMatrix(mine, b[0], b[1], b[2], b[3], b[4], b[5]);
		glLoadIdentity();
		glOrtho(b[0], b[1], b[2], b[3], b[4], b[5]);
		gl_matrix(theirs);
		expect_matrix_near(mine, theirs, k_float_tol, "ortho " + box);
		if (b[4] <= 0) continue;  // a frustum needs a near plane in front of the eye
		buildFrustumMatrix(mine, b[0], b[1], b[2], b[3], b[4], b[5]);
		glLoadIdentity();
		glFrustum(b[0], b[1], b[2], b[3], b[4], b[5]);
		gl_matrix(theirs);
		expect_matrix_near(mine, theirs, k_float_tol * 10, "frustum " + box);
	}
}

TEST_F(MatrixInOpenGL, PerspectiveMatchesItsFrustum)
{
	const double views[][4] = {{90, 1, 1, 100}, {60, 4.0 / 3.0, 0.1, 1000}, {30, 0.5, 2, 20}};
	for (const auto& v : views) {
		double mine[16], theirs[16];
		buildPerspectiveMatrix(mine, v[0], v[1], v[2], v[3]);
		// Half the height of the near plane; dividing by 360 turns the full angle in degrees into
		// half of it in radians. For 60 degrees and near 0.1, h is about 0.0577, and the aspect of
		// 4 / 3 makes the half width about 0.077.
		double h = std::tan(v[0] * M_PI / 360.0) * v[2];
		glLoadIdentity();
		glFrustum(-h * v[1], h * v[1], -h, h, v[2], v[3]);
		gl_matrix(theirs);
		expect_matrix_near(mine, theirs, k_float_tol * 10, "perspective " + std::to_string(v[0]));
	}
}

// The look-at formula of GLU: rows s, u, -f with f toward the centre, then a translation by -eye.
void glu_style_look_at(const double* eye, const double* centre, const double* up)
{
	double f[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
	double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
	for (double& x : f) x /= fl;
	// The up vector need not be perpendicular to f or of unit length, so s is scaled to length 1
	// below. The cross product of s and f then has unit length by itself.
	double s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
	double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
	for (double& x : s) x /= sl;
	double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
	double M[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
	glMultMatrixd(M);
	// Issued last, so it acts on a point first: the eye moves to the origin before the axes are
	// turned. Both calls multiply onto the current matrix, which the caller must have set to the
	// identity.
	glTranslated(-eye[0], -eye[1], -eye[2]);
}

TEST_F(MatrixInOpenGL, LookAtMatchesTheGluFormula)
{
	const double views[][9] = {
		{0, 0, 5, 0, 0, 0, 0, 1, 0},
		{10, 3, -4, 1, 2, 3, 0, 1, 0},
		{-7, 20, 1, 0, 0, 0, 0, 0, 1},
		{1, 1, 1, 2, 3, 5, 0.2, 1, -0.3},
	};
	for (const auto& v : views) {
		double mine[16], theirs[16];
		buildLookAtMatrix(mine, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
		glLoadIdentity();
		// Each row holds eye, centre and up in turn, three numbers each, so the offsets 3 and 6
		// reach the other two vectors.
		glu_style_look_at(v, v + 3, v + 6);
		gl_matrix(theirs);
		expect_matrix_near(mine, theirs, 1e-5,
			"look-at from " + std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]));
	}
}

}  // namespace
