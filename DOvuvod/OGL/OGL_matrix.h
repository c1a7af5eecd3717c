// 4 x 4 matrices of doubles in OpenGL's column-major order: row r, column c is entry 4c + r, so
// entries 12, 13, 14 hold the translation. The builders give exactly what glFrustum, glOrtho,
// glRotate, gluPerspective and gluLookAt give, so a result can go to glLoadMatrixd unchanged.
// Outputs are the caller's and may not overlap an input unless a function says so.
#ifndef OGL_MATRIX_H
#define OGL_MATRIX_H

extern const double gIdentity[16];

void setIdentityMatrix(double* m);
void copyMatrix(double* dst, double* src);
void transposeMatrix(double* out, double* in);
void addMatrices(double* out, double* a, double* b);
// out = a x b; out must be neither a nor b.
void multMatrices(double* out, const double* a, const double* b);
// 1 with out = the inverse; 0 with out untouched when in is singular.
int invertMatrix(double* out, const double* in);

void buildFrustumMatrix(double* m, double l, double r, double b, double t, double n, double f);
// fovy: the full vertical angle in degrees.
void buildPerspectiveMatrix(double* m, double fovy, double aspect, double n, double f);
void buildOrthoMatrix(double* m, double l, double r, double b, double t, double n, double f);
void buildLookAtMatrix(double* m, double eye_x, double eye_y, double eye_z, double at_x, double at_y, double at_z,
	double up_x, double up_y, double up_z);
// angle in degrees about the axis (x, y, z); an axis shorter than 0.0001 gives the identity.
void buildRotation(double* m, double angle, double x, double y, double z);

// m = m x translation, in place.
void applyTranslation(double* m, double x, double y, double z);
// m = m x rotation, in place.
void applyRotation(double* m, double angle, double x, double y, double z);

double* vec3_assign(double* v, double x, double y, double z);
// The label, then the matrix row by row, on standard output.
void printMatrix(char* label, double* m);

#endif
