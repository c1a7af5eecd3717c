// The camera's projections, side planes and field of view.
#include <gtest/gtest.h>

#include "OGL/OGL_camera.h"

namespace {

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
	EXPECT_FALSE(cam.GetFOVHalfCosines(&h, &v));
	EXPECT_EQ(h, 5);
	EXPECT_EQ(cam.is_ortho, 1);
	EXPECT_EQ(cam.reread_modelview, 1);
	for (int i = 0; i < 16; ++i) EXPECT_EQ(cam.projection[i], i % 5 == 0 ? 1.0 : 0.0);
}

TEST(Camera, OrthoForTheWindow)
{
	xcam_class cam;
	cam.SetupOrtho(0, 1024, 0, 768, -1, 1);
	EXPECT_EQ(cam.near_z, 1);
	EXPECT_EQ(cam.far_z, -1);
	EXPECT_EQ(cam.fake_far_z, -1);
	EXPECT_EQ(cam.ortho_right, 1024);
	EXPECT_EQ(cam.ortho_top, 768);
	EXPECT_DOUBLE_EQ(cam.projection[0], 2.0 / 1024);
	EXPECT_DOUBLE_EQ(cam.projection[12], -1.0);
}

TEST(Camera, PerspectiveOf90DegreesHasPlanesAt45)
{
	xcam_class cam;
	cam.SetupPerspective(90, 1, 1, 100);
	EXPECT_EQ(cam.is_ortho, 0);
	expect_vec(cam.plane_top, 0, -0.7071, -0.7071);
	expect_vec(cam.plane_left, 0.7071, 0, -0.7071);
	expect_vec(cam.plane_right, -0.7071, 0, -0.7071);
	expect_vec(cam.plane_bottom, 0, 0.7071, -0.7071);
	float h = 0, v = 0;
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
	EXPECT_EQ(cam.modelview[12], 1);
	EXPECT_EQ(cam.modelview[13], 2);
	EXPECT_EQ(cam.modelview[14], 3);
	cam.Identity();
	EXPECT_EQ(cam.modelview[12], 0);
}

}  // namespace
