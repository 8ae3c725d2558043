/*
 * Keeps a camera's eye point, orientation and view direction, and derives view and projection
 * matrices from them lazily. Each setter changes an input and clears a validity flag. The getters
 * rebuild a matrix only when its flag is clear, writing into cached members from const methods.
 * lookAt turns a target into a view direction and an orientation quaternion. calcViewMatrix reads
 * that orientation back as right and up axes, and CameraPersp supplies the perspective projection
 * through calcProjection.
 */
#include "cinder/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace cinder {

// Rotates v with the cross-product form v + 2w(qv×v) + 2qv×(qv×v), which matches q·v·q⁻¹ only for
// a unit quaternion; setOrientation and lookAt normalise before storing. Example: the identity
// (1,0,0,0) has qv = 0, so v comes back unchanged.
vec3 rotateByQuat(const quat& q, const vec3& v)
{
    const vec3 qv(q.x, q.y, q.z);
    const vec3 t = glm::cross(qv, v);
    return v + 2.0f * q.w * t + 2.0f * glm::cross(qv, t);
}

void Camera::setEyePoint(const vec3& eye)
{
    mEyePoint = eye;
    mViewValid = false;
}

void Camera::setOrientation(const quat& orientation)
{
    // A zero quaternion has no direction to normalise, so it falls back to the identity, which
    // looks down -z.
    const float length = glm::length(orientation);
    if (length > 0.0f)
        mOrientation = orientation * (1.0f / length);
    else
        mOrientation = quat(1.0f, 0.0f, 0.0f, 0.0f);
    // The view direction is the local -z axis carried by the rotation, e.g. (0,0,-1) for the
    // identity.
    mViewDirection = rotateByQuat(mOrientation, vec3(0.0f, 0.0f, -1.0f));
    mViewValid = false;
}

void Camera::setWorldUp(const vec3& worldUp)
{
    mWorldUp = worldUp;
    mViewValid = false;
}

// Stores the target distance as the pivot distance, then builds an orthonormal basis: back points
// from target to eye, right = worldUp × back, and up = back × right. The three become the columns
// of the rotation turned into the orientation. Example: eye at the origin, target (0,0,-5), world
// up (0,1,0) gives distance 5, direction (0,0,-1), back (0,0,1), right (1,0,0), up (0,1,0): the
// identity.
void Camera::lookAt(const vec3& target)
{
    const vec3 offset = target - mEyePoint;
    mPivotDistance = glm::length(offset);
    // The view is marked stale before the early return, so even a zero-distance call forces a
    // rebuild.
    mViewValid = false;
    if (mPivotDistance <= 0.0f)
        return; // no direction to look in: keep the current one

    mViewDirection = offset / mPivotDistance;
    const vec3 back = -mViewDirection;
    vec3 right = glm::cross(mWorldUp, back);
    const float rightLength = glm::length(right);
    if (rightLength > 0.0f)
        right /= rightLength;
    else // looking along the world up: keep the current right axis, made square to the view
        right = glm::normalize(glm::cross(rotateByQuat(mOrientation, vec3(0.0f, 1.0f, 0.0f)), back));
    const vec3 up = glm::cross(back, right);
    mOrientation = glm::normalize(glm::quat_cast(mat3(right, up, back)));
}

void Camera::lookAt(const vec3& eyePoint, const vec3& target)
{
    mEyePoint = eyePoint;
    lookAt(target);
}

void Camera::setFov(float verticalFovDegrees)
{
    mFov = verticalFovDegrees;
    mProjectionValid = false;
}

void Camera::setAspectRatio(float aspectRatio)
{
    mAspectRatio = aspectRatio;
    mProjectionValid = false;
}

// Reads the first three columns of the view matrix's first two rows, which calcViewMatrix filled
// with the world-space right and up axes.
void Camera::getBillboardVectors(vec3* right, vec3* up) const
{
    const mat4& view = getViewMatrix();
    *right = vec3(view[0][0], view[1][0], view[2][0]);
    *up = vec3(view[0][1], view[1][1], view[2][1]);
}

const mat4& Camera::getViewMatrix() const
{
    if (!mViewValid)
        calcViewMatrix();
    return mViewMatrix;
}

// Unlike the view path, the flag is set here, because calcProjection only writes the matrix.
const mat4& Camera::getProjectionMatrix() const
{
    if (!mProjectionValid) {
        calcProjection();
        mProjectionValid = true;
    }
    return mProjectionMatrix;
}

// The rotation part stores right, up and back as rows (the transpose of the orientation), so world
// axes map onto camera axes. Right and up come from the quaternion but back comes from
// mViewDirection, so the two must agree; setOrientation and lookAt both keep them in step.
void Camera::calcViewMatrix() const
{
    const vec3 right = rotateByQuat(mOrientation, vec3(1.0f, 0.0f, 0.0f));
    const vec3 up = rotateByQuat(mOrientation, vec3(0.0f, 1.0f, 0.0f));
    const vec3 back = -glm::normalize(mViewDirection);

    // glm is column-major: m[column][row].
    mViewMatrix = mat4(1.0f);
    for (int i = 0; i < 3; ++i) {
        mViewMatrix[i][0] = right[i];
        mViewMatrix[i][1] = up[i];
        mViewMatrix[i][2] = back[i];
    }
    // The translation is each axis dotted with the eye and negated, so the eye lands at the
    // origin: eye (0,0,5) with the identity gives (0,0,-5).
    mViewMatrix[3][0] = -glm::dot(right, mEyePoint);
    mViewMatrix[3][1] = -glm::dot(up, mEyePoint);
    mViewMatrix[3][2] = -glm::dot(back, mEyePoint);
    mViewValid = true;
}

// Defaults to an aspect of about 4:3 and an eye at (28,21,28) aimed at the origin.
CameraPersp::CameraPersp()
{
    mAspectRatio = 1.3333f;
    lookAt(vec3(28.0f, 21.0f, 28.0f), vec3(0.0f));
}

CameraPersp::CameraPersp(int pixelWidth, int pixelHeight, float fovDegrees, float nearPlane, float farPlane)
    : CameraPersp()
{
    // The aspect is width over height in floats, e.g. 640×480 gives 1.333.
    setPerspective(fovDegrees, float(pixelWidth) / float(pixelHeight), nearPlane, farPlane);
}

void CameraPersp::setPerspective(float verticalFovDegrees, float aspectRatio, float nearPlane, float farPlane)
{
    mFov = verticalFovDegrees;
    mAspectRatio = aspectRatio;
    mNearClip = nearPlane;
    mFarClip = farPlane;
    mProjectionValid = false;
}

void CameraPersp::calcProjection() const
{
    // mFov holds vertical degrees and is converted to radians here.
    mProjectionMatrix = glm::perspective(glm::radians(mFov), mAspectRatio, mNearClip, mFarClip);
}

} // namespace cinder
