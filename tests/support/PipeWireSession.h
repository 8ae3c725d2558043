#pragma once

#include "Process.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::test {

// A private PipeWire session for this process: its own XDG_RUNTIME_DIR (mode 700), session bus,
// pipewire daemon and wireplumber, exported to the process's environment (and so to the children
// it starts) while it lives. The daemon can be stopped and started again in the middle of a test.
// On destruction everything is ended and removed, and the environment is as it was before.
class PipeWireSession {
public:
    // Throws std::runtime_error when the bus, or with startDaemon the daemon, does not come up.
    explicit PipeWireSession(bool startDaemon = true);
    ~PipeWireSession();
    PipeWireSession(const PipeWireSession&) = delete;
    PipeWireSession& operator=(const PipeWireSession&) = delete;

    // pipewire, then wireplumber; returns once wireplumber has registered with the daemon (the
    // point from which clients get linked to nodes). Throws std::runtime_error when either does
    // not come up.
    void startDaemon();
    void stopDaemon(); // ends both and waits for them
    bool daemonRunning() const { return mPipeWire != nullptr; }

    const std::string& runtimeDir() const { return mDir; }

private:
    // Ends the processes, removes the directory and puts the environment back.
    void tearDown() noexcept;

    // Each variable the session sets or removes, with its value before (none: it was not set).
    std::vector<std::pair<std::string, std::optional<std::string>>> mSavedEnvironment;
    std::string mDir;
    std::unique_ptr<Process> mBus, mPipeWire, mWirePlumber;
};

} // namespace orvane::test
