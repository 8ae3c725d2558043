#include "PipeWireSession.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace orvane::test {

namespace {

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

} // namespace

PipeWireSession::PipeWireSession(bool startDaemonNow)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-pw.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a runtime directory");
    mDir = pattern;
    chmod(mDir.c_str(), 0700);
    const std::string bus = "unix:path=" + mDir + "/bus";
    setenv("XDG_RUNTIME_DIR", mDir.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    unsetenv("PIPEWIRE_REMOTE");
    unsetenv("PIPEWIRE_RUNTIME_DIR");
    mBus = std::make_unique<Process>(
        "dbus-daemon", std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--address=" + bus},
        Process::toFile(mDir + "/bus.log"));
    if (!waitFor([&] { return std::filesystem::exists(mDir + "/bus"); }, std::chrono::seconds(5)))
        throw std::runtime_error("the session bus did not start");
    if (startDaemonNow)
        startDaemon();
}

PipeWireSession::~PipeWireSession()
{
    stopDaemon();
    mBus.reset();
    std::error_code ignored;
    std::filesystem::remove_all(mDir, ignored);
}

void PipeWireSession::startDaemon()
{
    if (mPipeWire)
        return;
    const std::string log = mDir + "/pipewire.log";
    mPipeWire = std::make_unique<Process>("pipewire", std::vector<std::string>{}, Process::toFile(log));
    if (!waitFor([&] { return std::filesystem::exists(mDir + "/pipewire-0"); }, std::chrono::seconds(10)))
        throw std::runtime_error("pipewire did not start");
    mWirePlumber = std::make_unique<Process>("wireplumber", std::vector<std::string>{},
                                             Process::toFile(mDir + "/wireplumber.log"));
    // The session manager is up once it has registered its client with the daemon.
    waitFor([] { return runCommand("pw-cli ls Client").find("WirePlumber") != std::string::npos; },
            std::chrono::seconds(10));
}

void PipeWireSession::stopDaemon()
{
    mWirePlumber.reset();
    mPipeWire.reset();
    std::error_code ignored;
    std::filesystem::remove(mDir + "/pipewire-0", ignored);
    std::filesystem::remove(mDir + "/pipewire-0.lock", ignored);
}

} // namespace orvane::test
