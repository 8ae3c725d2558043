#pragma once

#include "Process.h"

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

namespace orvane::test {

// A private Xvfb server (1920x1080x24) for tests that send input through the X server or watch
// focus, so that tests running in parallel on the shared display cannot disturb them. It is a
// Process: it ends with this object, and with the test process should that die first.
class XServer {
public:
    // Returns once the server accepts connections; throws std::runtime_error when it does not start.
    XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // The display name, ":N".
    const std::string& display() const { return mDisplay; }
    // Points DISPLAY of this process (and the children it starts from now on) at the server.
    void makeDefault() const;

private:
    std::unique_ptr<Process> mProcess;
    std::string mDisplay;
};

// The first visible window of the process on the default display, waiting up to limit (scaled by
// patience()) for one; empty when none came.
std::string windowOf(pid_t pid, std::chrono::seconds limit);

} // namespace orvane::test
