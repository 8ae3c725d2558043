/*
 * Wraps a GLFW window and turns its callbacks into kit events. create sets hints, makes a hidden
 * window, stores a back pointer in GLFW's user pointer, positions it, sets up the renderer and
 * then shows it. WindowCallbacks finds the Window through that pointer, and destroy clears it
 * before the native window goes. Held buttons are kept in press order, so cursor motion becomes a
 * drag of the earliest held button or a plain move. Mouse events reach the window's signal before
 * the application's handler, and key presses serve only as menu key equivalents.
 */
#include "cinder/app/Window.h"

#include "cinder/gl/Context.h"

#include "cinder/app/AppBase.h"
#include "WindowManagerHints.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace cinder::app {

namespace {

// Left and right have their own bits; every other GLFW button counts as middle.
unsigned buttonBit(int button)
{
    switch (button) {
    case GLFW_MOUSE_BUTTON_LEFT:
        return MouseEvent::LEFT_DOWN;
    case GLFW_MOUSE_BUTTON_RIGHT:
        return MouseEvent::RIGHT_DOWN;
    default:
        return MouseEvent::MIDDLE_DOWN;
    }
}

unsigned keyBits(int mods)
{
    unsigned bits = 0;
    if (mods & GLFW_MOD_SHIFT)
        bits |= MouseEvent::SHIFT_DOWN;
    if (mods & GLFW_MOD_ALT)
        bits |= MouseEvent::ALT_DOWN;
    if (mods & GLFW_MOD_CONTROL)
        bits |= MouseEvent::CTRL_DOWN;
    if (mods & GLFW_MOD_SUPER)
        bits |= MouseEvent::META_DOWN;
    return bits;
}

// A pointer position in window points: the integer point the cursor is in.
ivec2 toPoints(double x, double y)
{
    // Floors rather than truncates, so -0.5 gives -1 and 3.9 gives 3.
    return ivec2(int(std::floor(x)), int(std::floor(y)));
}

// The character a key gives in the keyboard layout in force now (GLFW's key codes follow the
// layout the program started with). A layout without Latin letters falls back to the letter of
// the key's place on a US keyboard; a key that gives no character gives 0.
char keyCharacter(int key, int scancode)
{
    const char* name = glfwGetKeyName(key, scancode);
    if (!name || !name[0])
        return 0;
    const auto first = static_cast<unsigned char>(name[0]);
    // A single ASCII character is taken lowercased, e.g. "Q" gives 'q'; multi-byte names fall
    // through to the key code.
    if (!name[1] && first < 0x80)
        return char(std::tolower(first));
    // For example, a key with code GLFW_KEY_Q whose layout name is non-Latin gives 'q'.
    if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z)
        return char('a' + (key - GLFW_KEY_A));
    return 0;
}

Window* windowOf(GLFWwindow* native)
{
    return static_cast<Window*>(glfwGetWindowUserPointer(native));
}

} // namespace

// GLFW's callbacks, forwarded to the window that owns the native window.
struct WindowCallbacks {
    static void mouseButton(GLFWwindow* native, int button, int action, int mods)
    {
        if (auto* window = windowOf(native))
            window->emitMouseButton(button, action, mods);
    }
    static void cursorPos(GLFWwindow* native, double x, double y)
    {
        if (auto* window = windowOf(native))
            window->emitCursor(x, y);
    }
    static void scroll(GLFWwindow* native, double dx, double dy)
    {
        if (auto* window = windowOf(native))
            window->emitScroll(dx, dy);
    }
    static void key(GLFWwindow* native, int key, int scancode, int action, int mods)
    {
        if (auto* window = windowOf(native))
            window->emitKey(key, scancode, action, mods);
    }
    static void size(GLFWwindow* native, int width, int height)
    {
        auto* window = windowOf(native);
        if (!window)
            return;
        const ivec2 newSize(width, height);
        // A size equal to the last one is dropped, so a repeated report fires no second resize;
        // the stored size still updates while resize events are off.
        if (newSize == window->mLastSize)
            return;
        window->mLastSize = newSize;
        if (window->mResizeEventsEnabled)
            window->emitResize();
    }
};

WindowRef Window::create(const Format& format, const RendererRef& renderer, AppBase* app)
{
    // The renderer is cloned, so each window owns its own instance.
    if (!renderer)
        throw std::invalid_argument("the launch has no default renderer");
    WindowRef window(new Window());
    window->mApp = app;
    window->mRenderer = renderer->clone();
    window->mTitle = format.getTitle();

    // Hints are reset first so nothing carries over from an earlier window; the renderer's hints
    // and then the window's apply to the next glfwCreateWindow.
    glfwDefaultWindowHints();
    window->mRenderer->applyWindowHints();
    // The window is created hidden and shown only at the end, after positioning, callbacks and
    // renderer setup.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUSED, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, format.isResizable() ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, format.isBorderless() ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHint(GLFW_FLOATING, format.isAlwaysOnTop() ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_FALSE);

    const ivec2 size = format.getSize();
    GLFWmonitor* primary = glfwGetPrimaryMonitor();
    window->mNative = glfwCreateWindow(size.x, size.y, window->mTitle.c_str(),
                                       format.isFullScreen() ? primary : nullptr, nullptr);
    if (!window->mNative) {
        const char* description = nullptr;
        // glfwGetError gives the failure's description for the exception text.
        glfwGetError(&description);
        throw std::runtime_error(std::string("could not create the window: ") +
                                 (description ? description : "unknown GLFW error"));
    }
    GLFWwindow* native = window->mNative;
    // Set before any callback is installed, so every callback can find its Window.
    glfwSetWindowUserPointer(native, window.get());
    // Only a fixed-size, decorated, windowed window gets the titled-only declaration.
    if (!format.isResizable() && !format.isBorderless() && !format.isFullScreen())
        declareTitledOnly(native);

    if (!format.isFullScreen()) {
        ivec2 pos = format.getPos();
        if (!format.isPosSpecified() && primary) {
            int areaX = 0, areaY = 0, areaW = 0, areaH = 0;
            glfwGetMonitorWorkarea(primary, &areaX, &areaY, &areaW, &areaH);
            // Centres in the work area using integer division: an area at (0,0) of 1920×1040 and a
            // size of 800×600 give (560,220).
            pos = ivec2(areaX + (areaW - size.x) / 2, areaY + (areaH - size.y) / 2);
        }
        glfwSetWindowPos(native, pos.x, pos.y);
    }
    // Seeds mLastSize with the real size, so the size callback drops a report of the size already
    // known.
    glfwGetWindowSize(native, &window->mLastSize.x, &window->mLastSize.y);
    double cursorX = 0.0, cursorY = 0.0;
    glfwGetCursorPos(native, &cursorX, &cursorY);
    // Seeds the cursor position, so an event before any motion carries the current point.
    window->mCursorPos = toPoints(cursorX, cursorY);

    glfwSetMouseButtonCallback(native, &WindowCallbacks::mouseButton);
    glfwSetCursorPosCallback(native, &WindowCallbacks::cursorPos);
    glfwSetScrollCallback(native, &WindowCallbacks::scroll);
    glfwSetKeyCallback(native, &WindowCallbacks::key);
    glfwSetWindowSizeCallback(native, &WindowCallbacks::size);

    // Renderer setup makes the context current and sets the swap interval before the window is
    // shown.
    window->mRenderer->setup(native);
    glfwShowWindow(native);
    glfwFocusWindow(native);
    return window;
}

Window::~Window()
{
    destroy();
}

// A null mNative means the window is already destroyed, so the destructor after an explicit
// destroy does nothing.
void Window::destroy()
{
    if (!mNative)
        return;
    // The kit's GL state of this context goes with it, so a later window at the same address
    // starts afresh.
    gl::Context::release(mNative);
    if (mRenderer)
        mRenderer->release();
    // The user pointer is cleared so that no later callback reaches this object.
    glfwSetWindowUserPointer(mNative, nullptr);
    glfwDestroyWindow(mNative);
    mNative = nullptr;
}

ivec2 Window::getSize() const
{
    // After destroy, the last size seen is returned.
    if (!mNative)
        return mLastSize;
    ivec2 size;
    glfwGetWindowSize(mNative, &size.x, &size.y);
    return size;
}

float Window::getContentScale() const
{
    // The scale is framebuffer width over window width, e.g. 1600 pixels over 800 points gives 2.
    // It is 1 with high density off, with no native window, or with a zero width.
    if (!mNative || !mHighDensity)
        return 1.0f;
    int width = 0, height = 0;
    glfwGetWindowSize(mNative, &width, &height);
    int pixelsWide = 0, pixelsHigh = 0;
    glfwGetFramebufferSize(mNative, &pixelsWide, &pixelsHigh);
    return width > 0 ? float(pixelsWide) / float(width) : 1.0f;
}

void Window::setTitle(const std::string& title)
{
    mTitle = title;
    if (mNative)
        glfwSetWindowTitle(mNative, mTitle.c_str());
}

std::string Window::getTitle() const
{
    return mTitle;
}

bool Window::isHidden() const
{
    // A destroyed window counts as hidden.
    return !mNative || glfwGetWindowAttrib(mNative, GLFW_VISIBLE) == GLFW_FALSE;
}

void Window::hide()
{
    if (mNative)
        glfwHideWindow(mNative);
}

void Window::show()
{
    if (mNative)
        glfwShowWindow(mNative);
}

void Window::iconify()
{
    if (mNative)
        glfwIconifyWindow(mNative);
}

void Window::restore()
{
    if (mNative)
        glfwRestoreWindow(mNative);
}

namespace {

// Offers the event to the signal's slots, then to the application's hook if no slot handled it.
void dispatch(Window::SignalMouse& signal, MouseEvent* event, AppBase* app, void (AppBase::*hook)(MouseEvent))
{
    // Slots see the event first. The application's handler runs only when none marked it handled
    // and an application is attached.
    signal.emit(*event);
    if (!event->isHandled() && app)
        (app->*hook)(*event);
}

} // namespace

void Window::emitMouseDown(MouseEvent* event) { dispatch(mSignalMouseDown, event, mApp, &AppBase::mouseDown); }
void Window::emitMouseUp(MouseEvent* event) { dispatch(mSignalMouseUp, event, mApp, &AppBase::mouseUp); }
void Window::emitMouseDrag(MouseEvent* event) { dispatch(mSignalMouseDrag, event, mApp, &AppBase::mouseDrag); }
void Window::emitMouseWheel(MouseEvent* event) { dispatch(mSignalMouseWheel, event, mApp, &AppBase::mouseWheel); }
void Window::emitMouseMove(MouseEvent* event) { dispatch(mSignalMouseMove, event, mApp, &AppBase::mouseMove); }

void Window::emitResize()
{
    if (mRenderer)
        mRenderer->defaultResize();
    mSignalResize.emit();
    if (mApp)
        mApp->resize();
}

MouseEvent Window::makeEvent(unsigned buttonBit, unsigned keys, float wheel) const
{
    // Every event carries the last cursor position in points, not a position taken at the button
    // or wheel call.
    return MouseEvent(mCursorPos, buttonBit | keys, wheel);
}

unsigned Window::heldKeyBits() const
{
    // Cursor and scroll callbacks carry no modifiers, so they are read from current key states,
    // where either the left or the right key counts.
    if (!mNative)
        return 0;
    auto held = [this](int left, int right) {
        return glfwGetKey(mNative, left) == GLFW_PRESS || glfwGetKey(mNative, right) == GLFW_PRESS;
    };
    int mods = 0;
    if (held(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT))
        mods |= GLFW_MOD_SHIFT;
    if (held(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT))
        mods |= GLFW_MOD_ALT;
    if (held(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL))
        mods |= GLFW_MOD_CONTROL;
    if (held(GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER))
        mods |= GLFW_MOD_SUPER;
    return keyBits(mods);
}

void Window::emitMouseButton(int button, int action, int mods)
{
    // A repeated press does not add the button twice, and a release of an unrecorded button still
    // emits mouse up; other actions emit nothing.
    const auto held = std::find(mHeldButtons.begin(), mHeldButtons.end(), button);
    MouseEvent event = makeEvent(buttonBit(button), keyBits(mods));
    if (action == GLFW_PRESS) {
        if (held == mHeldButtons.end())
            mHeldButtons.push_back(button);
        emitMouseDown(&event);
    } else if (action == GLFW_RELEASE) {
        if (held != mHeldButtons.end())
            mHeldButtons.erase(held);
        emitMouseUp(&event);
    }
}

void Window::emitCursor(double x, double y)
{
    mCursorPos = toPoints(x, y);
    // With buttons held, motion is a drag that reports only the earliest button still held.
    if (mHeldButtons.empty()) {
        MouseEvent event = makeEvent(0, heldKeyBits());
        emitMouseMove(&event);
    } else {
        MouseEvent event = makeEvent(buttonBit(mHeldButtons.front()), heldKeyBits());
        emitMouseDrag(&event);
    }
}

void Window::emitScroll(double dx, double dy)
{
    // A quarter: one wheel notch (an offset of 1) is a gentle dolly step, not a leap.
    MouseEvent event = makeEvent(0, heldKeyBits(), float((dx + dy) / 4.0));
    emitMouseWheel(&event);
}

void Window::emitKey(int key, int scancode, int action, int mods)
{
    // Only presses count, and only with an application attached; repeats and releases are ignored.
    if (action != GLFW_PRESS || !mApp)
        return;
    // A key with no character (0) is never offered as a key equivalent.
    if (const char character = keyCharacter(key, scancode))
        mApp->handleKeyEquivalent(character, keyBits(mods));
}

} // namespace cinder::app
