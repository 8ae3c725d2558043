#pragma once

// Cameras. Quaternions are glm's (stored x, y, z, w); the view direction is the orientation
// applied to (0, 0, -1). View and projection matrices are cached and recomputed when stale.

#include "cinder/Cinder.h"

namespace cinder {

// q applied to v: v + 2·qw·(qv × v) + 2·qv × (qv × v).
vec3 rotateByQuat(const quat& q, const vec3& v);

class Camera {
public:
    virtual ~Camera() = default;

    const vec3& getEyePoint() const { return mEyePoint; }
    // Stores the eye point and marks the view matrix stale.
    void setEyePoint(const vec3& eye);

    const vec3& getViewDirection() const { return mViewDirection; }
    const quat& getOrientation() const { return mOrientation; }
    // Stores q normalised (identity when its length is not above 0), points the view direction
    // along it and marks the view matrix stale.
    void setOrientation(const quat& orientation);

    const vec3& getWorldUp() const { return mWorldUp; }
    void setWorldUp(const vec3& worldUp);

    float getPivotDistance() const { return mPivotDistance; }
    void setPivotDistance(float distance) { mPivotDistance = distance; }
    vec3 getPivotPoint() const { return mEyePoint + mViewDirection * mPivotDistance; }

    // Keeps the eye, aims at the target, rebuilds the orientation with up as near the world up as
    // it can be, and sets the pivot distance to the distance from the eye to the target.
    void lookAt(const vec3& target);
    void lookAt(const vec3& eyePoint, const vec3& target);

    float getFov() const { return mFov; }
    void setFov(float verticalFovDegrees);
    float getAspectRatio() const { return mAspectRatio; }
    // Stores the ratio and marks the projection stale.
    void setAspectRatio(float aspectRatio);
    float getNearClip() const { return mNearClip; }
    float getFarClip() const { return mFarClip; }

    // Rows 0 and 1 of the view matrix (recomputed first when stale).
    void getBillboardVectors(vec3* right, vec3* up) const;

    const mat4& getViewMatrix() const;
    const mat4& getProjectionMatrix() const;

    bool isViewMatrixValid() const { return mViewValid; }
    bool isProjectionMatrixValid() const { return mProjectionValid; }

protected:
    Camera() = default;

    virtual void calcProjection() const = 0;
    void calcViewMatrix() const;

    vec3 mEyePoint{0.0f};
    vec3 mViewDirection{0.0f, 0.0f, -1.0f};
    quat mOrientation{1.0f, 0.0f, 0.0f, 0.0f}; // glm's constructor takes w first
    vec3 mWorldUp{0.0f, 1.0f, 0.0f};
    float mPivotDistance = 0.0f;

    float mFov = 35.0f;
    float mAspectRatio = 1.0f;
    float mNearClip = 0.1f;
    float mFarClip = 1000.0f;

    mutable mat4 mViewMatrix{1.0f};
    mutable bool mViewValid = false;
    mutable mat4 mProjectionMatrix{1.0f};
    mutable bool mProjectionValid = false;
};

class CameraPersp : public Camera {
public:
    // Eye (28, 21, 28) looking at the origin, world up (0, 1, 0), 35 degrees, aspect 1.3333,
    // near 0.1, far 1000.
    CameraPersp();
    CameraPersp(int pixelWidth, int pixelHeight, float fovDegrees, float nearPlane, float farPlane);

    // Stores the four values; the projection is recomputed when next used.
    void setPerspective(float verticalFovDegrees, float aspectRatio, float nearPlane, float farPlane);

protected:
    void calcProjection() const override;
};

} // namespace cinder
