/*
 * Carries an application through one launch. initialize stores settings from main in a static
 * pointer, and prepareLaunch starts GLFW and the signal handlers. The constructor copies those
 * settings and creates the window, and executeLaunch runs launch() and logs escaping exceptions.
 * cleanupLaunch destroys the window and shuts down GLFW and the worker threads. The window is held
 * in launch_state so it can outlive the application object, and quit requests pass through the
 * quit signal, whose emit result decides whether the loop stops.
 */
#include "cinder/app/AppBase.h"

#include "cinder/WorkerThreads.h"
#include "cinder/app/Console.h"
#include "LaunchState.h"

#include <GLFW/glfw3.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace cinder::app {

AppBase::Settings* AppBase::sSettingsFromMain = nullptr;
AppBase* AppBase::sInstance = nullptr;

namespace {

// Returns the readable form of a mangled name, or the raw name on any failure; the unique_ptr
// frees the buffer __cxa_demangle allocates.
std::string demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                          &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

// GLFW's own description of a fault, one line the first time each fault is seen.
void reportGlfwError(int code, const char* description)
{
    // Statics shared by every call; the mutex guards the set for callers on different threads.
    static std::mutex mutex;
    static std::set<std::pair<int, std::string>> seen;
    const std::string text = description ? description : "no description";
    const std::lock_guard<std::mutex> lock(mutex);
    // emplace fails for a code and text pair already seen, so repeats print nothing; the same code
    // with different text prints again.
    if (!seen.emplace(code, text).second)
        return;
    std::ostringstream line;
    // The code prints in hex, e.g. 65544 as 0x10008.
    line << "GLFW error 0x" << std::hex << code << ": " << text;
    console() << line.str() << std::endl;
}

// Mesa's GL driver keeps allocations it never frees (its code heap) in its own globals; unloaded when
// glfwTerminate closes the display, they would be lost, and the next launch loads it again. Every
// loaded driver (*_dri.so) is kept resident for the life of the process.
void keepGlDriversLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            const std::string suffix = "_dri.so";
            // The name must be longer than the suffix, so a bare "_dri.so" is skipped while
            // "foo_dri.so" matches.
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                static_cast<std::vector<std::string>*>(out)->push_back(name);
            // Returning 0 continues the walk over every loaded object.
            return 0;
        },
        &drivers);
    for (const auto& driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

// Without settings stored by initialize, construction fails. The window is created with the
// default renderer and published to launch_state, so cleanupLaunch can destroy it after the
// application is gone. Its context is made current before the instance pointer is set.
AppBase::AppBase()
{
    const Settings* settings = sSettingsFromMain;
    if (!settings)
        throw std::logic_error("the application must be constructed by AppMac::main");
    mAppName = settings->mAppName;
    mCommandLineArgs = settings->mCommandLineArgs;
    mDefaultRenderer = settings->mDefaultRenderer;
    mFrameRate = settings->mFrameRate;
    mFrameRateEnabled = settings->mFrameRateEnabled;
    mPowerManagementEnabled = settings->mPowerManagementEnabled;
    mMenu = AppMenu(mAppName);

    auto format = settings->mDefaultWindowFormat;
    mWindow = Window::create(format, mDefaultRenderer, this);
    mWindow->mHighDensity = settings->mHighDensityDisplayEnabled;
    launch_state::window = mWindow;
    mWindow->getRenderer()->makeCurrentContext();
    sInstance = this;
}

// Clears the instance pointer only if it still points here, and detaches the application from the
// window, which launch_state keeps alive.
AppBase::~AppBase()
{
    if (sInstance == this)
        sInstance = nullptr;
    if (mWindow)
        mWindow->attachApp(nullptr);
}

void AppBase::quit()
{
    // The stop flag is raised only when the quit signal's emit returns true; otherwise nothing
    // changes.
    if (mSignalShouldQuit.emit())
        mStopRequested = true;
}

// Handles a close from the window manager or a signal. When allowed, the window hides at once and
// the loop stops. When refused, GLFW's close flag is reset so the same close is not seen again on
// the next check.
void AppBase::requestTerminate()
{
    if (mSignalShouldQuit.emit()) {
        mWindow->hide();
        mStopRequested = true;
    } else if (mWindow->getNative()) {
        glfwSetWindowShouldClose(mWindow->getNative(), GLFW_FALSE);
    }
}

void AppBase::performMenuAction(AppMenu::Action action)
{
    switch (action) {
    case AppMenu::Action::Quit:
        quit();
        break;
    case AppMenu::Action::Hide:
        mWindow->iconify();
        break;
    case AppMenu::Action::ShowAll:
        mWindow->restore();
        break;
    case AppMenu::Action::About:      // no standard About panel
    case AppMenu::Action::HideOthers: // X has no hiding of other applications
    case AppMenu::Action::None:
        break;
    }
}

void AppBase::handleKeyEquivalent(char key, unsigned modifiers)
{
    // Only items with a key equivalent and exactly these modifiers match.
    if (const auto* item = mMenu.findKeyEquivalent(key, modifiers))
        performMenuAction(item->action);
}

std::ostream& AppBase::console()
{
    return app::console();
}

void AppBase::prepareLaunch()
{
    // GLFW's own line says why, should the display refuse us.
    glfwSetErrorCallback(&reportGlfwError);
    // The error callback is installed before glfwInit, so a failing init is reported too.
    if (!glfwInit())
        throw std::runtime_error("could not initialise GLFW (is DISPLAY set?)");
    launch_state::installTerminationHandlers();
}

// Copies renderer, title and arguments into settings, with a null title becoming empty. Only the
// pointer is stored, so the settings must outlive the application's construction.
void AppBase::initialize(Settings* settings, const RendererRef& defaultRenderer, const char* title, int argc,
                         char* const argv[])
{
    settings->mDefaultRenderer = defaultRenderer;
    settings->mAppName = title ? title : "";
    settings->mCommandLineArgs.clear();
    for (int i = 0; i < argc; ++i)
        settings->mCommandLineArgs.emplace_back(argv[i]);
    sSettingsFromMain = settings;
}

void AppBase::executeLaunch()
{
    try {
        launch();
    } catch (const std::exception& e) {
        // Logs the dynamic type and message, then rethrows the same exception.
        console() << "Uncaught exception, type: " << demangle(typeid(e).name()) << ", what : " << e.what()
                  << std::endl;
        throw;
    }
}

// The window is destroyed while GLFW is still running, the drivers are pinned before
// glfwTerminate, and the worker threads are joined last. Clearing the settings pointer means a
// further launch needs initialize again.
void AppBase::cleanupLaunch()
{
    if (launch_state::window) {
        launch_state::window->destroy();
        launch_state::window.reset();
    }
    sSettingsFromMain = nullptr;
    launch_state::restoreTerminationHandlers();
    keepGlDriversLoaded();
    glfwTerminate();
    joinWorkerThreads();
}

WindowRef getWindow()
{
    // Only getWindow checks for a missing application; the accessors below dereference the
    // instance directly, so they need a live application.
    return AppBase::get() ? AppBase::get()->getWindow() : WindowRef();
}

ivec2 getWindowSize() { return AppBase::get()->getWindowSize(); }
int getWindowWidth() { return AppBase::get()->getWindowWidth(); }
int getWindowHeight() { return AppBase::get()->getWindowHeight(); }
float getWindowAspectRatio() { return AppBase::get()->getWindowAspectRatio(); }
Area getWindowBounds() { return AppBase::get()->getWindowBounds(); }
float getWindowContentScale() { return AppBase::get()->getWindowContentScale(); }
float getFrameRate() { return AppBase::get()->getFrameRate(); }

} // namespace cinder::app
