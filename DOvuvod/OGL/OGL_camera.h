// The camera: projection and model-view matrices in double precision (column-major, as
// glLoadMatrixd takes them), built from orthographic, frustum, perspective and look-at
// descriptions, with the frustum's side planes for culling, and the geometric questions asked of
// a view (camera axes, billboard axes, window position of a point, the box a view covers, a light
// camera enclosing another camera's view). One global instance, `xcam`; the 2-D layer's
// OGL_viewport loads it. Copied as a whole by value.
#ifndef OGL_CAMERA_H
#define OGL_CAMERA_H

class xcam_class {
public:
	unsigned char is_ortho = 0;
	double near_z = 0, far_z = 0, fake_far_z = 0;  // eye-space z: the distances negated
	double plane_top[3] = {}, plane_left[3] = {}, plane_right[3] = {}, plane_bottom[3] = {}; // inward unit normals
	double ortho_top = 0, ortho_left = 0, ortho_right = 0, ortho_bottom = 0;
	unsigned char matrices_changed = 0;
	unsigned char reread_modelview = 0;  // the axis queries read GL's model-view first
	double projection[16] = {};
	double modelview[16] = {};

	// Identity matrices, orthographic; every other field zero.
	xcam_class();
	// A copy of other; the default camera when other is null.
	explicit xcam_class(xcam_class* other);

	void SetupOrtho(double left, double right, double bottom, double top, double near_d, double far_d);
	void SetupFrustum(double left, double right, double bottom, double top, double near_d, double far_d);
	// fovy: the full vertical angle in degrees.
	void SetupPerspective(double fovy, double aspect, double near_d, double far_d);
	void SetFakeFarClippingPlane(double dist);
	void ResetFakeFarClippingPlane();

	void Identity();
	void Translate(double x, double y, double z);
	void Rotate(double angle, double x, double y, double z);
	void LookAtPtFromPt(double eye_x, double eye_y, double eye_z, double at_x, double at_y, double at_z,
		double up_x, double up_y, double up_z);
	// Orbit view of (x, y, z) from heading and pitch in degrees at distance dist, y up.
	void LookAtPtFromDir(double x, double y, double z, double heading, double pitch, double dist);
	// Makes this an orthographic camera looking along dir, from dist behind other's eye, whose box
	// holds other's whole view volume; near_out, far_out get the box's depths. Nothing changes
	// when other's matrices cannot be inverted.
	void LookAtCamera(xcam_class* other, double* dir, double dist, double& near_out, double& far_out);

	// Cosines of the half field of view; false for an orthographic camera.
	bool GetFOVHalfCosines(float* horizontal, float* vertical);
	// Camera axes in world space (right = direction x up, not normalised).
	void CalcUp(double* up);
	void CalcDirection(double* dir);
	void CalcRight(double* right);
	// Billboard axes facing the camera, or standing upright on the ground.
	void CalcBillboardCamera(float* right, float* up);
	void CalcBillboardGround(float* right, float* up);
	// Window position, in interface units of the current dialog, of a world point.
	void mtr_to_pix(double* xyz, double* pix);
	// World box of the view volume cut at max_dist and between heights y_lo and y_hi; false (box
	// empty, mins 9900000000, maxs -9900000000) when none of it lies there or the matrices
	// cannot be inverted.
	bool GetFrustumBounds(double max_dist, double y_lo, double y_hi, double* mins, double* maxs);
};

// Grows the box (mins, maxs) by the part of the segment a-b between heights y_lo and y_hi.
void accum_segment(double y_lo, double y_hi, double* a, double* b, double* mins, double* maxs);

extern xcam_class xcam;

#endif
