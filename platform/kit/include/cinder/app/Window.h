#pragma once

// The application's window. The kit creates it (with its GL context) in the application's base
// constructor; everything else holds it through a WindowRef.
//
// Mouse dispatch: emitMouseX offers the event to the signal's slots by priority (higher first,
// equal priorities in connection order), stopping at the first slot that marks it handled, and then
// calls the application's hook of that kind with a copy of the event only if it is still unhandled.
// Resize dispatch: the renderer's default resize, then every slot of the resize signal, then the
// application's resize hook, always.

#include "cinder/Area.h"
#include "cinder/Cinder.h"
#include "cinder/Signals.h"
#include "cinder/app/MouseEvent.h"
#include "cinder/app/Renderer.h"

#include <memory>
#include <string>
#include <vector>

struct GLFWwindow;

namespace cinder::app {

class AppBase;
class Window;
using WindowRef = std::shared_ptr<Window>;

class Window : public std::enable_shared_from_this<Window> {
public:
    using SignalMouse = signals::Signal<void(MouseEvent&), CollectorEvent<MouseEvent>>;
    using SignalWindow = signals::Signal<void()>;

    // What a window is made from: the launch settings' default window format.
    class Format {
    public:
        Format() = default;

        Format& size(const ivec2& s) { mSize = s; return *this; }
        void setSize(const ivec2& s) { mSize = s; }
        void setSize(int w, int h) { mSize = ivec2(w, h); }
        const ivec2& getSize() const { return mSize; }

        Format& resizable(bool r = true) { mResizable = r; return *this; }
        void setResizable(bool r = true) { mResizable = r; }
        bool isResizable() const { return mResizable; }

        void setFullScreen(bool f = true) { mFullScreen = f; }
        bool isFullScreen() const { return mFullScreen; }
        void setBorderless(bool b = true) { mBorderless = b; }
        bool isBorderless() const { return mBorderless; }
        void setAlwaysOnTop(bool t = true) { mAlwaysOnTop = t; }
        bool isAlwaysOnTop() const { return mAlwaysOnTop; }

        void setPos(const ivec2& pos) { mPos = pos; mPosSpecified = true; }
        bool isPosSpecified() const { return mPosSpecified; }
        const ivec2& getPos() const { return mPos; }

        void setTitle(const std::string& t) { mTitle = t; }
        const std::string& getTitle() const { return mTitle; }

    private:
        ivec2 mSize{640, 480};
        bool mResizable = true;
        bool mFullScreen = false;
        bool mBorderless = false;
        bool mAlwaysOnTop = false;
        bool mPosSpecified = false;
        ivec2 mPos{0, 0};
        std::string mTitle;
    };

    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Content size in points (the last known size once the window is destroyed).
    ivec2 getSize() const;
    int getWidth() const { return getSize().x; }
    int getHeight() const { return getSize().y; }
    float getAspectRatio() const { return float(getWidth()) / float(getHeight()); }
    Area getBounds() const { return Area(0, 0, getWidth(), getHeight()); }
    // Framebuffer pixels per point: 1 unless the launch settings enable high density.
    float getContentScale() const;

    void setTitle(const std::string& title);
    std::string getTitle() const;

    // Shown, hidden (the termination road hides it and keeps its GL context) and iconified.
    bool isHidden() const;
    void hide();
    void show();
    void iconify();
    void restore();

    // The native window; null for a window without one and once it is destroyed.
    GLFWwindow* getNative() const { return mNative; }
    const RendererRef& getRenderer() const { return mRenderer; }

    SignalMouse& getSignalMouseDown() { return mSignalMouseDown; }
    SignalMouse& getSignalMouseUp() { return mSignalMouseUp; }
    SignalMouse& getSignalMouseDrag() { return mSignalMouseDrag; }
    SignalMouse& getSignalMouseWheel() { return mSignalMouseWheel; }
    SignalMouse& getSignalMouseMove() { return mSignalMouseMove; }
    SignalWindow& getSignalResize() { return mSignalResize; }

    void emitMouseDown(MouseEvent* event);
    void emitMouseUp(MouseEvent* event);
    void emitMouseDrag(MouseEvent* event);
    void emitMouseWheel(MouseEvent* event);
    void emitMouseMove(MouseEvent* event);
    void emitResize();

protected:
    // A window without a native window, for tests: its signals and emit functions work and its
    // size is the one given; its application's hooks are reached once it is attached to one.
    Window() = default;
    explicit Window(const ivec2& size) : mLastSize(size) {}
    void attachApp(AppBase* app) { mApp = app; }

private:
    friend class AppBase;
    friend class AppMac;
    friend struct WindowCallbacks;

    // Creates the native window and its context from the format, with the renderer's copy.
    static WindowRef create(const Format& format, const RendererRef& renderer, AppBase* app);
    // Destroys the native window; the object stays valid for those holding a reference.
    void destroy();
    void enableResizeEvents() { mResizeEventsEnabled = true; }
    void emitMouseButton(int button, int action, int mods);
    void emitCursor(double x, double y);
    void emitScroll(double dx, double dy);
    // A key press offered to the menu's key equivalents as the character of the layout in force.
    void emitKey(int key, int scancode, int action, int mods);
    MouseEvent makeEvent(unsigned buttonBit, unsigned keyBits, float wheel = 0.0f) const;
    unsigned heldKeyBits() const;

    GLFWwindow* mNative = nullptr;
    AppBase* mApp = nullptr;
    RendererRef mRenderer;
    std::string mTitle;
    ivec2 mLastSize{0, 0};
    bool mHighDensity = false;
    bool mResizeEventsEnabled = false;
    // Where the last pointer event put the pointer (querying the server would give where it is now).
    ivec2 mCursorPos{0, 0};
    // Mouse buttons held, in the order they were pressed; a drag belongs to the first.
    std::vector<int> mHeldButtons;

    SignalMouse mSignalMouseDown;
    SignalMouse mSignalMouseUp;
    SignalMouse mSignalMouseDrag;
    SignalMouse mSignalMouseWheel;
    SignalMouse mSignalMouseMove;
    SignalWindow mSignalResize;
};

} // namespace cinder::app
