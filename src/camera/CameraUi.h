#pragma once

// Mouse camera controller: tumbles, pans and dollies a perspective camera that another object owns,
// driven by the mouse and resize signals of the window it is connected to.

#include "cinder/Camera.h"
#include "cinder/Signals.h"
#include "cinder/app/MouseEvent.h"
#include "cinder/app/Window.h"

namespace cinder {

class CameraUi {
public:
    enum : int { GESTURE_NONE = 0, GESTURE_DOLLY = 1, GESTURE_PAN = 2, GESTURE_TUMBLE = 3 };

    // Bound to no camera, connected to no window.
    CameraUi();
    // Bound to camera (not owned, may be null), then connected to window (may be empty) at priority.
    explicit CameraUi(CameraPersp* camera, const app::WindowRef& window = nullptr, int priority = 0);
    // Disconnects the five slots from the window and releases it.
    ~CameraUi();

    // The slots hold this controller's address, so a controller is never copied or moved; assignment
    // copies the settings and the window binding and then connects this controller itself.
    CameraUi(const CameraUi&) = delete;
    CameraUi& operator=(const CameraUi& source);

    // An empty window detaches the controller; a window attaches its five slots at priority.
    // Connecting an attached controller first detaches it from its earlier window.
    void connect(const app::WindowRef& window, int priority);

    // Ends any gesture under way.
    void mouseDown(const ivec2& pos);
    // Dollies along the view direction by mWheelFactor to the power increment (no-op while dragging).
    void mouseWheel(float increment);
    // One drag step: dolly, pan or tumble computed from the gesture's snapshot.
    void mouseDrag(const ivec2& pos, bool left, bool middle, bool right);

    CameraPersp* getCamera() const { return mTargetCamera; }
    const app::WindowRef& getWindow() const { return mBoundWindow; }
    int getConnectPriority() const { return mConnectPriority; }
    int getCurrentGesture() const { return mCurrentGesture; }
    const ivec2& getFallbackWindowSize() const { return mFallbackWindowSize; }

    float getWheelFactor() const { return mWheelFactor; }
    void setWheelFactor(float factor) { mWheelFactor = factor; }
    float getPivotDistanceFloor() const { return mPivotDistanceFloor; }
    void setPivotDistanceFloor(float floor) { mPivotDistanceFloor = floor; }
    bool isActive() const { return mActive; }
    void setActive(bool active) { mActive = active; }

    // Emitted once after every camera move made by a gesture.
    signals::Signal<void()>& getSignalCameraChange() { return mCameraChangedSignal; }

private:
    void disconnectSlots();
    ivec2 windowSize() const;
    void emitChanged() { mCameraChangedSignal.emit(); }

    void dollyStep(const ivec2& delta, const vec2& size);
    void panStep(const ivec2& delta, const vec2& size);
    void tumbleStep(const ivec2& delta);

    ivec2 mGestureMousePos{0, 0};
    CameraPersp mGestureCamera;
    CameraPersp* mTargetCamera = nullptr;
    float mGesturePivotDistance = 0.0f;
    float mWheelFactor = 1.2f;
    float mPivotDistanceFloor = 1.0f;
    int mCurrentGesture = GESTURE_NONE;
    ivec2 mFallbackWindowSize{640, 480};
    app::WindowRef mBoundWindow;
    bool mActive = true;
    int mConnectPriority = 0;
    signals::Connection mMouseDownLink;
    signals::Connection mMouseUpLink;
    signals::Connection mMouseDragLink;
    signals::Connection mMouseWheelLink;
    signals::Connection mResizeLink;
    signals::Signal<void()> mCameraChangedSignal;
};

} // namespace cinder
