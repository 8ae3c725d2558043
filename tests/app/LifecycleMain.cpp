// The program as its entry point starts it, with a line when the application object is made and
// one when it is gone, for the process tests.
#include "OrvaneApp.h"

#include "cinder/app/Console.h"

#include <ostream>

namespace {

class TracedOrvaneApp : public OrvaneApp {
public:
    TracedOrvaneApp() { ci::app::console() << "OrvaneApp constructed" << std::endl; }
    ~TracedOrvaneApp() override { ci::app::console() << "OrvaneApp destroyed" << std::endl; }
};

} // namespace

int main(int argc, char* argv[])
{
    ci::app::AppMac::main<TracedOrvaneApp>(orvane::makeRenderer(), "OrvaneApp", argc, argv,
                                           &OrvaneApp::prepareSettings);
    return 0;
}
