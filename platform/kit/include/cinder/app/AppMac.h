#pragma once

#include "cinder/app/AppBase.h"

#include <memory>

namespace cinder::app {

class AppMac : public AppBase {
public:
    // The launcher: readies the platform, settles the settings (defaults, then the hook, once),
    // constructs AppT unless the settings ask to quit, runs it, deletes it and cleans up.
    template <typename AppT>
    static void main(const RendererRef& defaultRenderer, const char* title, int argc, char* argv[],
                     const SettingsFn& settingsFn = SettingsFn());

    float getFrameRate() const { return AppBase::getFrameRate(); }

protected:
    AppMac() = default;
    void launch() override;

private:
    // Calls cleanupLaunch when the launch ends, whichever way.
    struct LaunchScope {
        LaunchScope() = default;
        LaunchScope(const LaunchScope&) = delete;
        LaunchScope& operator=(const LaunchScope&) = delete;
        ~LaunchScope() { AppBase::cleanupLaunch(); }
    };
    void tick();
};

template <typename AppT>
void AppMac::main(const RendererRef& defaultRenderer, const char* title, int argc, char* argv[],
                  const SettingsFn& settingsFn)
{
    AppBase::prepareLaunch();
    Settings settings;
    const LaunchScope scope;
    AppBase::initialize(&settings, defaultRenderer, title, argc, argv);
    if (settingsFn)
        settingsFn(&settings);
    if (settings.isShouldQuit())
        return;
    std::unique_ptr<AppBase> app = std::make_unique<AppT>();
    app->executeLaunch();
    app.reset();
}

} // namespace cinder::app
