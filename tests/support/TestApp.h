#pragma once

// A small application for the kit's own tests, launched in-process through the harness one launch
// after another: it records its hooks in a journal.

#include "cinder/app/AppMac.h"
#include "cinder/app/RendererGl.h"

#include <functional>
#include <string>
#include <vector>

namespace orvane::test {

class TestApp : public ci::app::AppMac {
public:
    // What a launch does; reset by launchTestApp's caller for each test.
    struct Script {
        int quitAfterTicks = 1;                        // quit after this tick; 0: the test quits
        std::function<void(TestApp&)> onSetup;         // runs in setup
        std::function<void(TestApp&, int)> onUpdate;  // runs in every update with the tick number (1, 2, ...)
        std::function<void(TestApp&)> onCleanup;       // runs in cleanup
        std::function<void(TestApp&)> onDestroy;       // runs in the destructor, the window still there
    };
    static Script script;
    static std::vector<std::string> journal;
    static std::vector<std::pair<std::string, ci::app::MouseEvent>> mouseEvents;

    TestApp();
    ~TestApp() override;

    void setup() override;
    void update() override;
    void draw() override;
    void resize() override;
    void cleanup() override;
    void mouseDown(ci::app::MouseEvent event) override { mouseEvents.emplace_back("down", event); }
    void mouseUp(ci::app::MouseEvent event) override { mouseEvents.emplace_back("up", event); }
    void mouseDrag(ci::app::MouseEvent event) override { mouseEvents.emplace_back("drag", event); }
    void mouseWheel(ci::app::MouseEvent event) override { mouseEvents.emplace_back("wheel", event); }
    void mouseMove(ci::app::MouseEvent event) override { mouseEvents.emplace_back("move", event); }

};

// Launches TestApp with launch name "TestApp" through the harness, running the script; clears the
// journal first.
void launchTestApp(const ci::app::AppBase::SettingsFn& settingsHook = {},
                   const std::vector<std::string>& args = {"app_tests"});

} // namespace orvane::test
