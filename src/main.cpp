/*
 * Starts the app through the Mac kit, with the renderer from makeRenderer and prepareSettings as
 * the settings hook.
 */
#include "OrvaneApp.h"

int main(int argc, char* argv[])
{
    const ci::app::RendererRef renderer = orvane::makeRenderer();
    const ci::app::AppBase::SettingsFn settingsHook = &OrvaneApp::prepareSettings;
    ci::app::AppMac::main<OrvaneApp>(renderer, "OrvaneApp", argc, argv, settingsHook);
    return 0;
}
