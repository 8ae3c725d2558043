/*
 * Builds a throwaway PipeWire session. The constructor saves four environment variables, makes a
 * private runtime directory, and points XDG_RUNTIME_DIR and the session bus address into it. It
 * then starts dbus-daemon and, by default, pipewire and wireplumber. Each start is judged by
 * polling every 20 ms: for the bus socket file, then the pipewire-0 socket, then WirePlumber among
 * pw-cli's clients. tearDown undoes everything, and both the destructor and the constructor's
 * failure path use it.
 */
#include "PipeWireSession.h"

#include "WaitUntil.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace orvane::test {
namespace {

constexpr std::chrono::milliseconds kPoll{20};

std::string logOf(const std::string& file)
{
    // The last 20 lines of a log, for exception messages; empty when the file is missing, since
    // tail's errors are discarded.
    return runCommand("tail -n 20 '" + file + "' 2>/dev/null");
}

} // namespace

PipeWireSession::PipeWireSession(bool startDaemonNow)
{
    for (const char* name : {"XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR"}) {
        const char* value = std::getenv(name);
        // Values are saved before anything is changed, so tearDown can restore each variable, or
        // unset it when it had no value.
        mSavedEnvironment.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-pw.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why the string's writable buffer is passed.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a runtime directory");
    mDir = pattern;
    chmod(mDir.c_str(), 0700);
    const std::string bus = "unix:path=" + mDir + "/bus";
    setenv("XDG_RUNTIME_DIR", mDir.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    // These two are removed so that no value inherited from outside is left pointing children away
    // from the new runtime directory.
    unsetenv("PIPEWIRE_REMOTE");
    unsetenv("PIPEWIRE_RUNTIME_DIR");
    try {
        mBus = std::make_unique<Process>(
            "dbus-daemon", std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--address=" + bus},
            Process::toFile(mDir + "/bus.log"));
        if (!waitUntil([&] { return std::filesystem::exists(mDir + "/bus"); }, std::chrono::seconds(5), kPoll))
            throw std::runtime_error("the session bus did not start: " + logOf(mDir + "/bus.log"));
        if (startDaemonNow)
            startDaemon();
    } catch (...) {
        // No destructor runs for a constructor that throws.
        tearDown();
        throw;
    }
}

PipeWireSession::~PipeWireSession()
{
    tearDown();
}

void PipeWireSession::tearDown() noexcept
{
    stopDaemon();
    mBus.reset();
    std::error_code ignored;
    std::filesystem::remove_all(mDir, ignored);
    // The environment is restored last, after the processes are gone and the directory is removed.
    for (const auto& [name, value] : mSavedEnvironment) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

void PipeWireSession::startDaemon()
{
    // A second call while the daemon is up does nothing.
    if (mPipeWire)
        return;
    const std::string log = mDir + "/pipewire.log";
    mPipeWire = std::make_unique<Process>("pipewire", std::vector<std::string>{}, Process::toFile(log));
    if (!waitUntil([&] { return std::filesystem::exists(mDir + "/pipewire-0"); }, std::chrono::seconds(10), kPoll)) {
        // Stopping on failure leaves daemonRunning false and removes any socket files, so a later
        // startDaemon starts from nothing.
        stopDaemon();
        throw std::runtime_error("pipewire did not start: " + logOf(log));
    }
    mWirePlumber = std::make_unique<Process>("wireplumber", std::vector<std::string>{},
                                             Process::toFile(mDir + "/wireplumber.log"));
    // The session manager is up once it has registered its client with the daemon.
    if (!waitUntil([] { return runCommand("pw-cli ls Client 2>/dev/null").find("WirePlumber") != std::string::npos; },
                   std::chrono::seconds(20), kPoll)) {
        stopDaemon();
        throw std::runtime_error("wireplumber did not register with pipewire: " + logOf(mDir + "/wireplumber.log"));
    }
}

void PipeWireSession::stopDaemon()
{
    // wireplumber is ended before pipewire, the reverse of the order they start in.
    mWirePlumber.reset();
    mPipeWire.reset();
    std::error_code ignored;
    // The socket and its lock file are removed, so the next startDaemon cannot see an old
    // pipewire-0 and decide the new daemon is already up.
    std::filesystem::remove(mDir + "/pipewire-0", ignored);
    std::filesystem::remove(mDir + "/pipewire-0.lock", ignored);
}

} // namespace orvane::test
