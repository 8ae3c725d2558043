#pragma once

#include <string>
#include <sys/types.h>

namespace orvane::test {

// A private Xvfb server (1920x1080x24) for tests that send input through the X server or watch
// focus, so that tests running in parallel on the shared display cannot disturb them.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // The display name, ":N".
    const std::string& display() const { return mDisplay; }
    // Points DISPLAY of this process (and the children it starts from now on) at the server.
    void makeDefault() const;

private:
    pid_t mPid = -1;
    std::string mDisplay;
};

} // namespace orvane::test
