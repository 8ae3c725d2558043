#pragma once

// One way to drive an application in-process: the kit's launcher builds App wrapped in Harnessed,
// which runs the application's own hooks unchanged and the test's hooks around them.

#include "cinder/app/AppMac.h"
#include "cinder/app/RendererGl.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::test {

// What a launch does at each of the application's hooks; ticks count from 1.
template <class App>
struct Hooks {
    std::function<void(App&)> afterSetup;
    std::function<void(App&, int tick)> beforeUpdate, afterUpdate, afterDraw;
    // Asked after every draw; true ends the run through the kit's quit. Empty: the test quits itself.
    std::function<bool(App&, int tick)> quitWhen;
    std::function<void(App&)> atCleanup;
    // In the destructor, before the application's members go; the window is still there.
    std::function<void(App&)> atDestroy;
};

// Quits after the draw of the given tick.
template <class App>
std::function<bool(App&, int)> quitAfter(int ticks)
{
    return [ticks](App&, int tick) { return tick >= ticks; };
}

template <class App>
class Harnessed : public App {
public:
    ~Harnessed() override
    {
        if (hooks().atDestroy)
            hooks().atDestroy(*this);
    }

    void setup() override
    {
        App::setup();
        if (hooks().afterSetup)
            hooks().afterSetup(*this);
    }

    void update() override
    {
        ++mTick;
        if (hooks().beforeUpdate)
            hooks().beforeUpdate(*this, mTick);
        App::update();
        if (hooks().afterUpdate)
            hooks().afterUpdate(*this, mTick);
    }

    void draw() override
    {
        App::draw();
        if (hooks().afterDraw)
            hooks().afterDraw(*this, mTick);
        if (hooks().quitWhen && hooks().quitWhen(*this, mTick))
            this->quit();
    }

    void cleanup() override
    {
        App::cleanup();
        if (hooks().atCleanup)
            hooks().atCleanup(*this);
    }

    // The hooks of the launch in progress (one at a time: the kit runs one application).
    static Hooks<App>& hooks()
    {
        static Hooks<App> none;
        return current() ? *current() : none;
    }
    static Hooks<App>*& current()
    {
        static Hooks<App>* hooks = nullptr;
        return hooks;
    }

private:
    int mTick = 0;
};

// How the launcher is called.
struct LaunchOptions {
    std::string name = "TestApp";
    std::vector<std::string> args = {"tests"};
    ci::app::RendererRef renderer;           // empty: a GL renderer with the kit's defaults
    ci::app::AppBase::SettingsFn settings;   // empty: the kit's defaults
};

// Runs one launch of App through AppMac::main with the hooks, and returns when the application is gone.
template <class App>
void launch(Hooks<App>& hooks, const LaunchOptions& options = {})
{
    struct Install {
        explicit Install(Hooks<App>& h) { Harnessed<App>::current() = &h; }
        ~Install() { Harnessed<App>::current() = nullptr; }
        Install(const Install&) = delete;
        Install& operator=(const Install&) = delete;
    } install(hooks);

    std::vector<std::string> args = options.args;
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const ci::app::RendererRef renderer = options.renderer ? options.renderer : ci::app::RendererGl::create();
    ci::app::AppMac::main<Harnessed<App>>(renderer, options.name.c_str(), int(args.size()), argv.data(),
                                          options.settings);
}

} // namespace orvane::test
