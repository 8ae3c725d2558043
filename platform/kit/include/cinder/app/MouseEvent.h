#pragma once

#include "cinder/Cinder.h"

namespace cinder::app {

// A mouse event as the window delivers it to its signals and then, if no slot handled it, to the
// application's hook of that kind.
class MouseEvent {
public:
    // Modifier bits. A press, release or drag carries exactly the bit of its own button (any button
    // other than left and right counts as middle); a wheel event carries key bits only.
    enum : unsigned {
        LEFT_DOWN = 0x0001,
        RIGHT_DOWN = 0x0002,
        MIDDLE_DOWN = 0x0004,
        SHIFT_DOWN = 0x0008,
        ALT_DOWN = 0x0010,
        CTRL_DOWN = 0x0020,
        META_DOWN = 0x0040, // the command key; the Super key on Linux
    };

    MouseEvent() = default;
    MouseEvent(const ivec2& pos, unsigned modifiers, float wheelIncrement = 0.0f)
        : mPos(pos), mModifiers(modifiers), mWheelIncrement(wheelIncrement) {}

    // Position in window points, origin at the top left, y growing downwards.
    const ivec2& getPos() const { return mPos; }
    int getX() const { return mPos.x; }
    int getY() const { return mPos.y; }

    unsigned getModifiers() const { return mModifiers; }
    bool isLeft() const { return (mModifiers & LEFT_DOWN) != 0; }
    bool isRight() const { return (mModifiers & RIGHT_DOWN) != 0; }
    bool isMiddle() const { return (mModifiers & MIDDLE_DOWN) != 0; }
    bool isShiftDown() const { return (mModifiers & SHIFT_DOWN) != 0; }
    bool isAltDown() const { return (mModifiers & ALT_DOWN) != 0; }
    bool isControlDown() const { return (mModifiers & CTRL_DOWN) != 0; }
    bool isMetaDown() const { return (mModifiers & META_DOWN) != 0; }

    // For a wheel event, a quarter of the platform's horizontal plus vertical scroll; 0 otherwise.
    float getWheelIncrement() const { return mWheelIncrement; }

    bool isHandled() const { return mHandled; }
    void setHandled(bool handled = true) { mHandled = handled; }

private:
    ivec2 mPos{0, 0};
    unsigned mModifiers = 0;
    float mWheelIncrement = 0.0f;
    bool mHandled = false;
};

// Stops a mouse signal's emission at the first slot that marks the event handled.
template <typename Event>
struct CollectorEvent {
    using Result = void;
    bool proceed(const Event& event) const { return !event.isHandled(); }
    void result() {}
};

} // namespace cinder::app
