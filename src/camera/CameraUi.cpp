/*
 * Turns a window's mouse and resize signals into moves of a perspective camera owned elsewhere.
 * connect keeps the window and priority, drops any earlier links and attaches five slots that
 * capture this controller. Drags go through mouseDrag, which picks a gesture from the buttons and
 * dispatches to the dolly, pan or tumble step. Each step rebuilds the camera from a snapshot taken
 * when the gesture began, plus the pointer's total offset since then. The change signal is emitted
 * after every move.
 */
#include "camera/CameraUi.h"

#include <cmath>

namespace cinder {

namespace {

constexpr float kE = 2.7182817f;
// Radians per pixel: a drag of 100 pixels right yaws by -1 radian, and 100 pixels down pitches by
// +1.
constexpr float kYawPerPixel = -0.01f;
constexpr float kPitchPerPixel = 0.01f;

// The turn by angle about axis: (axis·sin(angle/2), cos(angle/2)).
quat turn(const vec3& axis, float angle)
{
    const float half = angle * 0.5f;
    return quat(std::cos(half), axis * std::sin(half));
}

} // namespace

CameraUi::CameraUi() = default;

CameraUi::CameraUi(CameraPersp* camera, const app::WindowRef& window, int priority) : mTargetCamera(camera)
{
    connect(window, priority);
}

CameraUi::~CameraUi()
{
    // The links go first, so no slot capturing this can run once the window is released.
    disconnectSlots();
    mBoundWindow.reset();
}

CameraUi& CameraUi::operator=(const CameraUi& source)
{
    mTargetCamera = source.mTargetCamera;
    mFallbackWindowSize = source.mFallbackWindowSize;
    mWheelFactor = source.mWheelFactor;
    mPivotDistanceFloor = source.mPivotDistanceFloor;
    mBoundWindow = source.mBoundWindow;
    mConnectPriority = source.mConnectPriority;
    mActive = source.mActive;
    // The source's slots capture the source's address, so connecting again attaches slots that
    // capture this controller instead.
    const app::WindowRef window = mBoundWindow;
    connect(window, mConnectPriority);
    return *this;
}

void CameraUi::disconnectSlots()
{
    mMouseDownLink.disconnect();
    mMouseUpLink.disconnect();
    mMouseDragLink.disconnect();
    mMouseWheelLink.disconnect();
    mResizeLink.disconnect();
}

void CameraUi::connect(const app::WindowRef& window, int priority)
{
    mBoundWindow = window;
    mConnectPriority = priority;
    // Detached controllers hold no live links, so this only matters when connecting again.
    disconnectSlots();
    if (!mBoundWindow) {
        mBoundWindow.reset();
    } else {
        mMouseDownLink = mBoundWindow->getSignalMouseDown().connect(priority, [this](app::MouseEvent& event) {
            mouseDown(event.getPos());
            event.setHandled();
        });
        mMouseUpLink = mBoundWindow->getSignalMouseUp().connect(priority, [this](app::MouseEvent& event) {
            mCurrentGesture = GESTURE_NONE;
            event.setHandled();
        });
        mMouseDragLink = mBoundWindow->getSignalMouseDrag().connect(priority, [this](app::MouseEvent& event) {
            // Alt counts as the middle button and Ctrl as the right. Left is cleared whenever
            // middle is set, so a left drag with Alt pans instead of tumbling.
            const unsigned m = event.getModifiers();
            const bool middle = (m & app::MouseEvent::MIDDLE_DOWN) || (m & app::MouseEvent::ALT_DOWN);
            const bool right = (m & app::MouseEvent::RIGHT_DOWN) || (m & app::MouseEvent::CTRL_DOWN);
            const bool left = (m & app::MouseEvent::LEFT_DOWN) && !middle;
            mouseDrag(event.getPos(), left, middle, right);
            event.setHandled();
        });
        mMouseWheelLink = mBoundWindow->getSignalMouseWheel().connect(priority, [this](app::MouseEvent& event) {
            mouseWheel(event.getWheelIncrement());
            event.setHandled();
        });
        mResizeLink = mBoundWindow->getSignalResize().connect(priority, [this]() {
            // The size is kept for windowSize in case no window is bound later.
            mFallbackWindowSize = mBoundWindow->getSize();
            // A window of no height has no aspect ratio: the camera keeps the one it has.
            if (mTargetCamera && mFallbackWindowSize.y != 0)
                mTargetCamera->setAspectRatio(float(mFallbackWindowSize.x) / float(mFallbackWindowSize.y));
        });
    }
    // A gesture under way is dropped, so the next drag takes a fresh snapshot.
    mCurrentGesture = GESTURE_NONE;
}

void CameraUi::mouseDown(const ivec2&)
{
    if (!mTargetCamera || !mActive)
        return;
    mCurrentGesture = GESTURE_NONE;
}

void CameraUi::mouseWheel(float increment)
{
    if (!mTargetCamera || !mActive || mCurrentGesture != GESTURE_NONE)
        return;
    // A multiplier of 0 gives no usable step.
    if (mWheelFactor == 0.0f)
        return;

    // A negative factor reverses the wheel: the base becomes its magnitude and the exponent is
    // negated. With factor 1.2, increment 1 and pivot 10, m = 1.2 and d = -2, so the eye moves
    // back 2 along the view direction and the pivot distance becomes 12, clamped below by
    // mPivotDistanceFloor.
    float base = mWheelFactor;
    float exponent = increment;
    if (!(mWheelFactor > 0.0f)) {
        base = -mWheelFactor;
        exponent = -increment;
    }
    const float m = std::pow(base, exponent);
    const float p = mTargetCamera->getPivotDistance();
    const float d = (1.0f - m) * p;
    mTargetCamera->setEyePoint(mTargetCamera->getEyePoint() + mTargetCamera->getViewDirection() * d);
    const float next = m * p;
    mTargetCamera->setPivotDistance(next > mPivotDistanceFloor ? next : mPivotDistanceFloor);
    emitChanged();
}

ivec2 CameraUi::windowSize() const
{
    // With no window bound, the size last seen by the resize slot is used (640x480 at the start).
    return mBoundWindow ? mBoundWindow->getSize() : mFallbackWindowSize;
}

void CameraUi::mouseDrag(const ivec2& pos, bool left, bool middle, bool right)
{
    if (!mTargetCamera || !mActive)
        return;

    int gesture = GESTURE_NONE;
    if (right || (left && middle))
        gesture = GESTURE_DOLLY;
    else if (middle)
        gesture = GESTURE_PAN;
    else if (left)
        gesture = GESTURE_TUMBLE;
    else
        return;

    // A new gesture snapshots the camera, the pivot distance and the pointer. Every later step
    // uses the total offset from that snapshot, so steps do not compound.
    if (gesture != mCurrentGesture) {
        mGestureCamera = *mTargetCamera;
        mGesturePivotDistance = mTargetCamera->getPivotDistance();
        mGestureMousePos = pos;
    }
    mCurrentGesture = gesture;

    const ivec2 delta = pos - mGestureMousePos;
    if (gesture == GESTURE_TUMBLE) {
        tumbleStep(delta);
        return;
    }
    const ivec2 size = windowSize();
    // A window with no area gives no scale for the motion: the step moves nothing.
    if (size.x == 0 || size.y == 0)
        return;
    if (gesture == GESTURE_DOLLY)
        dollyStep(delta, vec2(size));
    else
        panStep(delta, vec2(size));
}

void CameraUi::dollyStep(const ivec2& delta, const vec2& size)
{
    // Dragging right or down brings the eye closer; dragging left or up moves it away. On a
    // 640x480 window the diagonal is 800, so a drag of (10, 0) gives n = -20, t = -0.025 and m ≈
    // 0.975. The snapshot's pivot point e0 + d0·p0 stays fixed.
    const int n = -2 * (delta.x + delta.y);
    const float t = float(n) / std::sqrt(size.x * size.x + size.y * size.y);
    const float m = std::pow(kE, t);
    const float p0 = mGesturePivotDistance;
    const float p = m * p0;
    const vec3& e0 = mGestureCamera.getEyePoint();
    const vec3& d0 = mGestureCamera.getViewDirection();
    mTargetCamera->setEyePoint((e0 + d0 * p0) - d0 * p);
    mTargetCamera->setPivotDistance(p > mPivotDistanceFloor ? p : mPivotDistanceFloor);
    emitChanged();
}

void CameraUi::panStep(const ivec2& delta, const vec2& size)
{
    // The move scales with the pivot distance. With p0 = 10, a 64-pixel drag across a 640-wide
    // window moves the eye 1 unit against the right vector. A downward drag moves it up.
    const float p0 = mGesturePivotDistance;
    const float sx = float(delta.x) / size.x * p0;
    const float sy = float(delta.y) / size.y * p0;
    vec3 right, up;
    mGestureCamera.getBillboardVectors(&right, &up);
    mTargetCamera->setEyePoint(mGestureCamera.getEyePoint() - right * sx + up * sy);
    emitChanged();
}

void CameraUi::tumbleStep(const ivec2& delta)
{
    const vec3& e0 = mGestureCamera.getEyePoint();
    const vec3& d0 = mGestureCamera.getViewDirection();
    const quat& q0 = mGestureCamera.getOrientation();
    const vec3& u0 = mGestureCamera.getWorldUp();
    const float p0 = mGesturePivotDistance;
    const vec3 pivot = e0 + d0 * p0;

    // Pitch axis: world up × forward. Looking along the world up, the camera's own left axis serves.
    const vec3 forward = d0 / glm::length(d0);
    const vec3 side = glm::cross(u0, forward);
    const float sideLength = glm::length(side);
    const vec3 axis = sideLength > 0.0f ? side / sideLength : rotateByQuat(q0, vec3(-1.0f, 0.0f, 0.0f));

    float yaw = float(delta.x) * kYawPerPixel;
    float pitch = float(delta.y) * kPitchPerPixel;
    // When q0 carries the world up to a vector with negative y, both angles change sign.
    if (rotateByQuat(q0, u0).y < 0.0f) {
        yaw = -yaw;
        pitch = -pitch;
    }
    const quat pitchTurn = turn(axis, pitch);
    const quat yawTurn = turn(u0, yaw);

    // The eye orbits the pivot: the pivot-to-eye offset -d0·p0 is pitched, then yawed. The
    // orientation gets the same two turns in the same order, so the view keeps facing the pivot.
    mTargetCamera->setEyePoint(pivot + rotateByQuat(yawTurn, rotateByQuat(pitchTurn, -d0 * p0)));
    mTargetCamera->setOrientation((yawTurn * pitchTurn) * q0);
    emitChanged();
}

} // namespace cinder
