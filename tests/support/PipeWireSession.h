#pragma once

#include "Process.h"

#include <memory>
#include <string>

namespace orvane::test {

// A private PipeWire session for this test process: its own XDG_RUNTIME_DIR (mode 700), session bus,
// pipewire daemon and wireplumber, exported to the process's environment while it lives. The daemon
// can be stopped and started again in the middle of a test. Everything is removed on destruction.
class PipeWireSession {
public:
    explicit PipeWireSession(bool startDaemon = true);
    ~PipeWireSession();
    PipeWireSession(const PipeWireSession&) = delete;
    PipeWireSession& operator=(const PipeWireSession&) = delete;

    void startDaemon(); // pipewire, then wireplumber; returns once both serve
    void stopDaemon();  // kills both and waits for them
    bool daemonRunning() const { return mPipeWire != nullptr; }

    const std::string& runtimeDir() const { return mDir; }

private:
    std::string mDir;
    std::unique_ptr<Process> mBus, mPipeWire, mWirePlumber;
};

} // namespace orvane::test
