// The camera: projection and model-view matrices in double precision (column-major, as
// glLoadMatrixd takes them), built from orthographic and frustum descriptions, with the frustum's
// side planes for culling. One global instance, `xcam`; the 2-D layer's OGL_viewport loads it.
#ifndef OGL_CAMERA_H
#define OGL_CAMERA_H

class xcam_class {
public:
	unsigned char is_ortho;
	double near_z, far_z, fake_far_z;  // eye-space z: the distances negated
	double plane_top[3], plane_left[3], plane_right[3], plane_bottom[3]; // inward unit normals
	double ortho_top, ortho_left, ortho_right, ortho_bottom;
	unsigned char matrices_changed;
	unsigned char reread_modelview;    // the axis queries read GL's model-view first
	double projection[16];
	double modelview[16];

	xcam_class();
	explicit xcam_class(xcam_class* other);

	void SetupOrtho(double left, double right, double bottom, double top, double near_d, double far_d);
	void SetupFrustum(double left, double right, double bottom, double top, double near_d, double far_d);
	void SetupPerspective(double fovy, double aspect, double near_d, double far_d);
	void SetFakeFarClippingPlane(double dist);
	void ResetFakeFarClippingPlane();

	void Identity();
	void Translate(double x, double y, double z);

	// Cosines of the half field of view; false for an orthographic camera.
	bool GetFOVHalfCosines(float* horizontal, float* vertical);
};

extern xcam_class xcam;

#endif
