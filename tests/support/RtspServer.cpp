#include "RtspServer.h"

#include "LocalPort.h"
#include "Patience.h"

#include <signal.h>

#include <cctype>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace orvane::test {
namespace {

// Run as it is: its first line picks Debian's interpreter (it has the GStreamer bindings) and
// keeps a foreign interpreter's PYTHON* settings out.
constexpr const char* kScript = ORVANE_TEST_SUPPORT_DIR "/rtsp-test-stream";
// Generous: the first GStreamer run on a fresh machine builds its plugin registry.
constexpr std::chrono::seconds kReadyTimeout{30};
constexpr int kAttempts = 5;

// Text as it goes into the user information of an address: all but unreserved bytes as %XX.
std::string percentEncoded(const std::string& text)
{
    constexpr const char* kHex = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += char(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

} // namespace

RtspServer::RtspServer()
    : RtspServer(Options{})
{
}

RtspServer::RtspServer(Options options)
    : mOptions(std::move(options))
{
    if (mOptions.mount.empty() || mOptions.mount.front() != '/')
        mOptions.mount.insert(0, "/");
    const bool pickPort = mOptions.port == 0;
    std::string failure;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (pickPort)
            mOptions.port = freeLocalPort();
        if (launch(failure))
            return;
        // A picked port may have been taken in between by someone else; try another.
        if (!pickPort)
            break;
    }
    throw std::runtime_error(failure);
}

RtspServer::~RtspServer()
{
    stop();
}

void RtspServer::stop()
{
    if (mProcess) {
        mProcess->stop();
        mProcess.reset();
    }
}

void RtspServer::freeze()
{
    if (mProcess)
        mProcess->signal(SIGSTOP);
}

void RtspServer::thaw()
{
    if (mProcess)
        mProcess->signal(SIGCONT);
}

void RtspServer::nextSize()
{
    if (mProcess)
        mProcess->signal(SIGUSR1);
}

void RtspServer::start()
{
    if (mProcess)
        return;
    std::string failure;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (launch(failure))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    throw std::runtime_error(failure);
}

bool RtspServer::launch(std::string& failure)
{
    const std::string port = std::to_string(mOptions.port);
    std::string sizes = std::to_string(mOptions.width) + "x" + std::to_string(mOptions.height);
    for (const cv::Size& size : mOptions.laterSizes)
        sizes += "," + std::to_string(size.width) + "x" + std::to_string(size.height);
    std::vector<std::string> arguments{"--port", port, "--size", sizes, "--mount", mOptions.mount};
    if (mOptions.stamp)
        arguments.push_back("--stamp");
    if (mOptions.audio != Options::Audio::None)
        arguments.insert(arguments.end(), {"--audio", mOptions.audio == Options::Audio::First ? "first" : "last"});
    if (mOptions.transports != Options::Transports::Both)
        arguments.insert(arguments.end(),
            {"--transports", mOptions.transports == Options::Transports::UdpOnly ? "udp" : "tcp"});
    if (!mOptions.user.empty())
        arguments.insert(arguments.end(), {"--user=" + mOptions.user, "--password=" + mOptions.password});
    auto process = std::make_unique<Process>(kScript, arguments);

    const std::string expected = "ready rtsp://127.0.0.1:" + port + mOptions.mount;
    const auto deadline = std::chrono::steady_clock::now() + patient(kReadyTimeout);
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<Process::Duration>(deadline - std::chrono::steady_clock::now());
        const auto line = process->readLine(left);
        if (!line)
            break;
        if (*line == expected) {
            mUrl = expected.substr(6);
            if (!mOptions.user.empty())
                mUrl.insert(7, percentEncoded(mOptions.user) + ":" + percentEncoded(mOptions.password) + "@");
            mProcess = std::move(process);
            return true;
        }
    }
    const int code = process->stop();
    failure = "rtsp-test-stream did not come up on 127.0.0.1:" + port
        + (process->outputEnded() ? " (exit code " + std::to_string(code) + ")" : " (timed out)");
    return false;
}

} // namespace orvane::test
