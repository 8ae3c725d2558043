#include "cinder/app/AppMac.h"
#include "cinder/app/RendererGl.h"

#include <memory>
#include <string>

using namespace ci;
using namespace ci::app;

namespace {
const std::string VideoStreamAddress = ORVANE_STREAM_ADDRESS;
}

class OrvaneApp : public AppMac {
public:
#ifdef ORVANE_LIFECYCLE_TRACE
    OrvaneApp() { console() << "OrvaneApp constructed" << std::endl; }
    ~OrvaneApp() override { console() << "OrvaneApp destroyed" << std::endl; }
#endif

    static void prepareSettings(Settings* settings);

    void setup() override {}
    void update() override {}
    void draw() override {}
    void resize() override {}
};

void OrvaneApp::prepareSettings(Settings* settings)
{
    settings->setResizable(false);
    settings->setWindowSize(960, 540);
    settings->setFrameRate(60.0f);
}

int main(int argc, char* argv[])
{
    const RendererRef renderer = std::make_shared<RendererGl>(RendererGl::Options()
                                                                  .coreProfile(true)
                                                                  .version(3, 2)
                                                                  .msaa(16)
                                                                  .stencil(false)
                                                                  .depthBufferDepth(24));
    const AppBase::SettingsFn settingsHook = &OrvaneApp::prepareSettings;
    AppMac::main<OrvaneApp>(renderer, "OrvaneApp", argc, argv, settingsHook);
    return 0;
}
