/*
 * Checks the camera's pose and lens through its public accessors: the default pose, how the view
 * matrix follows from eye and orientation, how orientation setters normalise or fall back, and
 * when the cached view and projection matrices count as valid. Getters that build a matrix mark it
 * valid, and setters that change the pose or the lens mark it stale. A copy carries both the
 * matrices and these flags.
 */
#include "cinder/Camera.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

using namespace cinder;

namespace {

// Compares component by component so a failure names the axis; a tolerance of 0 demands exact
// equality.
void expectNear(const vec3& actual, const vec3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(CameraPersp, DefaultLooksFromItsCornerAtTheOrigin)
{
    const CameraPersp camera;
    // The eye lies sqrt(28² + 21² + 28²) = sqrt(2009) ≈ 44.82187 from the origin, which is the
    // pivot distance below, and the view direction is minus the eye over that length: 28 /
    // 44.82187 ≈ 0.6246951 and 21 / 44.82187 ≈ 0.4685213.
    expectNear(camera.getEyePoint(), vec3(28.0f, 21.0f, 28.0f), 0.0f);
    expectNear(camera.getViewDirection(), vec3(-0.6246951f, -0.4685213f, -0.6246951f), 1e-7f);
    expectNear(camera.getWorldUp(), vec3(0.0f, 1.0f, 0.0f), 0.0f);
    EXPECT_NEAR(camera.getPivotDistance(), 44.82187f, 5e-6f);
    expectNear(camera.getPivotPoint(), vec3(0.0f), 5e-6f);
    EXPECT_EQ(camera.getFov(), 35.0f);
    EXPECT_EQ(camera.getAspectRatio(), 1.3333f);
    EXPECT_EQ(camera.getNearClip(), 0.1f);
    EXPECT_EQ(camera.getFarClip(), 1000.0f);
    // A fresh camera has built neither matrix; a flag turns true only once its getter computes the
    // matrix.
    EXPECT_FALSE(camera.isViewMatrixValid());
    EXPECT_FALSE(camera.isProjectionMatrixValid());

    // The orientation looks along the view direction, upright.
    expectNear(rotateByQuat(camera.getOrientation(), vec3(0, 0, -1)), camera.getViewDirection(), 1e-6f);
    vec3 right, up;
    camera.getBillboardVectors(&right, &up);
    // Right is the normalised cross of the view direction (-a, -b, -a) with world up (0, 1, 0),
    // which is (a, 0, -a), hence ±1/√2 on x and z; up is perpendicular to both with a positive y.
    expectNear(right, vec3(0.7071068f, 0.0f, -0.7071068f), 1e-6f);
    expectNear(up, vec3(-0.3312946f, 0.8834522f, -0.3312946f), 1e-6f);
}

TEST(CameraPersp, ViewMatrixHasRightUpBackRowsAndEyeTranslation)
{
    CameraPersp camera;
    camera.setEyePoint(vec3(3.0f, -2.0f, 7.0f));
    camera.setOrientation(glm::angleAxis(0.7f, glm::normalize(vec3(1.0f, 2.0f, -0.5f))));
    const mat4& view = camera.getViewMatrix();
    EXPECT_TRUE(camera.isViewMatrixValid());

    const quat& q = camera.getOrientation();
    // Rows 0 to 2 of the rotation part are the camera's right, up and backward axes, read across
    // the columns because glm stores matrices column by column; the fourth column holds minus each
    // axis dotted with the eye.
    const vec3 axes[3] = {rotateByQuat(q, vec3(1, 0, 0)), rotateByQuat(q, vec3(0, 1, 0)),
                          -camera.getViewDirection()};
    for (int row = 0; row < 3; ++row) {
        expectNear(vec3(view[0][row], view[1][row], view[2][row]), axes[row], 1e-6f);
        EXPECT_NEAR(view[3][row], -glm::dot(axes[row], camera.getEyePoint()), 1e-5f);
    }
    // The eye maps to the origin of view space.
    expectNear(vec3(view * vec4(camera.getEyePoint(), 1.0f)), vec3(0.0f), 1e-5f);
}

TEST(CameraPersp, ZeroQuaternionGivesIdentity)
{
    CameraPersp camera;
    // Builds the view matrix first, so the false flag at the end shows the setter invalidating it
    // rather than a matrix never built.
    camera.getViewMatrix();
    // An all-zero quaternion has no rotation to normalise; the camera stores the identity (w = 1)
    // instead and looks down -z.
    camera.setOrientation(quat(0.0f, 0.0f, 0.0f, 0.0f));
    const quat& q = camera.getOrientation();
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
    expectNear(camera.getViewDirection(), vec3(0.0f, 0.0f, -1.0f), 0.0f);
    EXPECT_FALSE(camera.isViewMatrixValid());
}

TEST(CameraPersp, SetOrientationNormalisesAndKeepsEyeAndPivot)
{
    CameraPersp camera;
    const vec3 eye = camera.getEyePoint();
    const float pivot = camera.getPivotDistance();
    // 90 degrees about y, scaled by 3: looks along -x.
    camera.setOrientation(quat(3.0f * 0.7071068f, 0.0f, 3.0f * 0.7071068f, 0.0f));
    EXPECT_NEAR(glm::length(camera.getOrientation()), 1.0f, 1e-6f);
    expectNear(camera.getViewDirection(), vec3(-1.0f, 0.0f, 0.0f), 1e-6f);
    expectNear(camera.getEyePoint(), eye, 0.0f);
    EXPECT_EQ(camera.getPivotDistance(), pivot);
}

TEST(CameraPersp, LookAtKeepsEyeAndSetsPivotDistance)
{
    CameraPersp camera;
    camera.setEyePoint(vec3(1.0f, 2.0f, 3.0f));
    camera.getViewMatrix();
    camera.lookAt(vec3(1.0f, 2.0f, -7.0f));
    expectNear(camera.getEyePoint(), vec3(1.0f, 2.0f, 3.0f), 0.0f);
    expectNear(camera.getViewDirection(), vec3(0.0f, 0.0f, -1.0f), 1e-6f);
    // The pivot distance becomes the eye-to-target distance, 3 - (-7) = 10 along z.
    EXPECT_NEAR(camera.getPivotDistance(), 10.0f, 1e-6f);
    EXPECT_FALSE(camera.isViewMatrixValid());
    vec3 right, up;
    camera.getBillboardVectors(&right, &up);
    expectNear(right, vec3(1.0f, 0.0f, 0.0f), 1e-6f);
    expectNear(up, vec3(0.0f, 1.0f, 0.0f), 1e-6f);
}

TEST(CameraPersp, LookingAlongWorldUpStaysFinite)
{
    CameraPersp camera;
    // The view direction is parallel to world up here, so the cross product that gives the right
    // axis is zero; the matrix must still come out finite and keep looking down.
    camera.lookAt(vec3(0.0f, 10.0f, 0.0f), vec3(0.0f));
    expectNear(camera.getViewDirection(), vec3(0.0f, -1.0f, 0.0f), 1e-6f);
    const mat4& view = camera.getViewMatrix();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_TRUE(std::isfinite(view[c][r]));
    expectNear(rotateByQuat(camera.getOrientation(), vec3(0, 0, -1)), vec3(0.0f, -1.0f, 0.0f), 1e-6f);
}

TEST(CameraPersp, ProjectionIsStandardPerspectiveAndGoesStaleOnAspectChange)
{
    CameraPersp camera;
    camera.setPerspective(83.26708f, 1.7777778f, 1.0f, 1000.0f);
    EXPECT_FALSE(camera.isProjectionMatrixValid());
    // glm::perspective takes radians where the camera takes degrees; EXPECT_EQ asks for a
    // bit-for-bit match.
    const mat4 expected = glm::perspective(glm::radians(83.26708f), 1.7777778f, 1.0f, 1000.0f);
    EXPECT_EQ(camera.getProjectionMatrix(), expected);
    EXPECT_TRUE(camera.isProjectionMatrixValid());

    // Changing only the aspect ratio is enough to make the cached projection stale.
    camera.setAspectRatio(1.0f);
    EXPECT_FALSE(camera.isProjectionMatrixValid());
    EXPECT_EQ(camera.getProjectionMatrix(), glm::perspective(glm::radians(83.26708f), 1.0f, 1.0f, 1000.0f));
}

TEST(CameraPersp, CopyAssignmentCarriesCachedMatricesAndFlags)
{
    CameraPersp source;
    source.setPerspective(50.0f, 2.0f, 0.5f, 80.0f);
    source.setPivotDistance(12.0f);
    const mat4 view = source.getViewMatrix();
    const mat4 projection = source.getProjectionMatrix();

    CameraPersp copy;
    copy.setEyePoint(vec3(1.0f));
    // Assignment over a camera with another eye replaces the pose and carries the cached matrices
    // with their valid flags, so the copy does not rebuild them.
    copy = source;
    EXPECT_TRUE(copy.isViewMatrixValid());
    EXPECT_TRUE(copy.isProjectionMatrixValid());
    EXPECT_EQ(copy.getViewMatrix(), view);
    EXPECT_EQ(copy.getProjectionMatrix(), projection);
    EXPECT_EQ(copy.getPivotDistance(), 12.0f);
    EXPECT_EQ(copy.getEyePoint(), source.getEyePoint());
    EXPECT_EQ(copy.getOrientation(), source.getOrientation());

    // A stale source stays stale in the copy.
    source.setEyePoint(vec3(5.0f));
    copy = source;
    EXPECT_FALSE(copy.isViewMatrixValid());
}

} // namespace
