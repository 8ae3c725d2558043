#pragma once

// The application: one object of a class derived from AppMac, made by the launcher AppMac::main.
//
// Launch: the launcher readies the platform, fills the settings with their defaults, records them
// (initialize), lets the settings hook change them, constructs the application (its base makes the
// menu, the one window and its GL context, current before the members are built), runs it
// (executeLaunch), deletes it and cleans up (cleanupLaunch).
//
// Run: the window's context current, setup once, one resize, then every 1/frame-rate seconds on the
// main thread update then draw and the buffer swap.
//
// Stop, two roads, both asking the should-quit signal first (nothing connected: yes):
// - quit(), the menu's Quit item (Control-Q): the loop ends, the cleanup signal and cleanup() run,
//   the launcher deletes the application while its window is still open.
// - the platform asking to terminate (the window manager's close request, SIGTERM, SIGINT): the
//   window is hidden first, then cleanup; its GL context stays alive until the application is
//   deleted, and cleanupLaunch destroys the window.

#include "cinder/Area.h"
#include "cinder/Cinder.h"
#include "cinder/Signals.h"
#include "cinder/app/AppMenu.h"
#include "cinder/app/MouseEvent.h"
#include "cinder/app/Renderer.h"
#include "cinder/app/Window.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace cinder::app {

class AppBase {
public:
    class Settings {
    public:
        Settings() = default;

        Window::Format& getDefaultWindowFormat() { return mDefaultWindowFormat; }
        const Window::Format& getDefaultWindowFormat() const { return mDefaultWindowFormat; }

        void setWindowSize(int width, int height) { mDefaultWindowFormat.setSize(width, height); }
        void setWindowSize(const ivec2& size) { mDefaultWindowFormat.setSize(size); }
        ivec2 getWindowSize() const { return mDefaultWindowFormat.getSize(); }
        void setWindowPos(const ivec2& pos) { mDefaultWindowFormat.setPos(pos); }
        void setResizable(bool resizable = true) { mDefaultWindowFormat.setResizable(resizable); }
        bool isResizable() const { return mDefaultWindowFormat.isResizable(); }
        void setFullScreen(bool fullScreen = true) { mDefaultWindowFormat.setFullScreen(fullScreen); }
        bool isFullScreen() const { return mDefaultWindowFormat.isFullScreen(); }
        void setBorderless(bool borderless = true) { mDefaultWindowFormat.setBorderless(borderless); }
        bool isBorderless() const { return mDefaultWindowFormat.isBorderless(); }
        void setAlwaysOnTop(bool onTop = true) { mDefaultWindowFormat.setAlwaysOnTop(onTop); }
        bool isAlwaysOnTop() const { return mDefaultWindowFormat.isAlwaysOnTop(); }

        // Ticks a second; setting it also turns frame-rate pacing on.
        void setFrameRate(float frameRate) { mFrameRate = frameRate; mFrameRateEnabled = true; }
        // Ticks as fast as the loop goes.
        void disableFrameRate() { mFrameRateEnabled = false; }
        bool isFrameRateEnabled() const { return mFrameRateEnabled; }
        float getFrameRate() const { return mFrameRate; }

        void setHighDensityDisplayEnabled(bool enable = true) { mHighDensityDisplayEnabled = enable; }
        bool isHighDensityDisplayEnabled() const { return mHighDensityDisplayEnabled; }
        // Kept for the application to read; the kit takes no sleep inhibition on Linux.
        void setPowerManagementEnabled(bool enable = true) { mPowerManagementEnabled = enable; }
        bool isPowerManagementEnabled() const { return mPowerManagementEnabled; }

        // Set by the settings hook: the launcher then constructs no application.
        void setShouldQuit(bool shouldQuit = true) { mShouldQuit = shouldQuit; }
        bool isShouldQuit() const { return mShouldQuit; }

        const RendererRef& getDefaultRenderer() const { return mDefaultRenderer; }
        const std::string& getAppName() const { return mAppName; }
        const std::vector<std::string>& getCommandLineArgs() const { return mCommandLineArgs; }

    private:
        friend class AppBase;

        Window::Format mDefaultWindowFormat;
        float mFrameRate = 60.0f;
        bool mFrameRateEnabled = true;
        bool mHighDensityDisplayEnabled = false;
        bool mPowerManagementEnabled = false;
        bool mShouldQuit = false;
        RendererRef mDefaultRenderer;
        std::string mAppName;
        std::vector<std::string> mCommandLineArgs;
    };

    using SettingsFn = std::function<void(Settings*)>;
    using SignalShouldQuit = signals::Signal<bool(), signals::CollectorBooleanAnd>;
    using SignalCleanup = signals::Signal<void()>;

    virtual ~AppBase();
    AppBase(const AppBase&) = delete;
    AppBase& operator=(const AppBase&) = delete;

    // Hooks. The mouse hooks get a copy of an event that no slot of the window's signal handled.
    virtual void setup() {}
    virtual void update() {}
    virtual void draw() {}
    virtual void mouseDown(MouseEvent) {}
    virtual void mouseUp(MouseEvent) {}
    virtual void mouseWheel(MouseEvent) {}
    virtual void mouseMove(MouseEvent) {}
    virtual void mouseDrag(MouseEvent) {}
    virtual void resize() {}
    virtual void cleanup() {}

    // The quit action: asks the should-quit signal and, on yes, ends the loop after the current
    // callback (a tick always finishes with its draw).
    virtual void quit();

    SignalShouldQuit& getSignalShouldQuit() { return mSignalShouldQuit; }
    SignalCleanup& getSignalCleanup() { return mSignalCleanup; }

    WindowRef getWindow() const { return mWindow; }
    ivec2 getWindowSize() const { return mWindow->getSize(); }
    int getWindowWidth() const { return mWindow->getWidth(); }
    int getWindowHeight() const { return mWindow->getHeight(); }
    float getWindowAspectRatio() const { return mWindow->getAspectRatio(); }
    Area getWindowBounds() const { return mWindow->getBounds(); }
    float getWindowContentScale() const { return mWindow->getContentScale(); }

    // The configured frame rate, not a measured one.
    float getFrameRate() const { return mFrameRate; }
    bool isFrameRateEnabled() const { return mFrameRateEnabled; }
    bool isPowerManagementEnabled() const { return mPowerManagementEnabled; }

    const std::string& getAppName() const { return mAppName; }
    const std::vector<std::string>& getCommandLineArgs() const { return mCommandLineArgs; }
    const RendererRef& getDefaultRenderer() const { return mDefaultRenderer; }
    const AppMenu& getMenu() const { return mMenu; }
    void performMenuAction(AppMenu::Action action);

    static std::ostream& console();
    // The running application, or null.
    static AppBase* get() { return sInstance; }

    // Launch steps, called in this order by AppMac::main.
    static void prepareLaunch();
    static void initialize(Settings* settings, const RendererRef& defaultRenderer, const char* title,
                           int argc, char* const argv[]);
    void executeLaunch();
    static void cleanupLaunch();

    // The settings that the application under construction reads.
    static Settings* sSettingsFromMain;

protected:
    AppBase();

    // Runs the event loop until one of the stop roads ends it.
    virtual void launch() = 0;

    // The platform asks to terminate: should-quit, and on yes hide the window and end the loop.
    void requestTerminate();
    bool isStopRequested() const { return mStopRequested; }

private:
    friend class Window;
    void handleKeyEquivalent(char key, unsigned modifiers);

    static AppBase* sInstance;

    std::string mAppName;
    std::vector<std::string> mCommandLineArgs;
    RendererRef mDefaultRenderer;
    float mFrameRate = 60.0f;
    bool mFrameRateEnabled = true;
    bool mPowerManagementEnabled = false;
    AppMenu mMenu;
    SignalShouldQuit mSignalShouldQuit;
    SignalCleanup mSignalCleanup;
    WindowRef mWindow;
    bool mStopRequested = false;
};

// The running application's window and its measures.
WindowRef getWindow();
ivec2 getWindowSize();
int getWindowWidth();
int getWindowHeight();
float getWindowAspectRatio();
Area getWindowBounds();
float getWindowContentScale();
float getFrameRate();

} // namespace cinder::app
