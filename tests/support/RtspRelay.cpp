#include "RtspRelay.h"

#include "LocalPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace orvane::test {
namespace {

// Generous: the relay is a Perl program, and ffmpeg waits for the test stream's first key frame.
constexpr std::chrono::seconds kReadyTimeout{30};
constexpr int kAttempts = 5;
// UDP ports the relay takes from its first RTP port on, two for each track pushed or played.
constexpr int kRtpPorts = 16;

struct Socket {
    explicit Socket(int type) : fd(socket(AF_INET, type | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (fd >= 0)
            close(fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    const int fd;
};

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// The first of kRtpPorts UDP ports on 127.0.0.1 that were all free a moment ago, from an even one
// the kernel picked; 0 when they were not.
int freeRtpPorts()
{
    int first = 0;
    {
        const Socket probe(SOCK_DGRAM);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (probe.fd < 0 || bind(probe.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(probe.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return 0;
        first = ntohs(address.sin_port) & ~1;
    }
    if (first + kRtpPorts > 65535)
        return 0;
    for (int port = first; port < first + kRtpPorts; ++port) {
        const Socket socket(SOCK_DGRAM);
        const sockaddr_in address = loopback(port);
        if (socket.fd < 0 || bind(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return 0;
    }
    return first;
}

bool accepts(int port)
{
    const Socket socket(SOCK_STREAM);
    const sockaddr_in address = loopback(port);
    return socket.fd >= 0 && connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Whether the RTSP server on port describes url ("200 OK" to a DESCRIBE).
bool describes(int port, const std::string& url)
{
    const Socket socket(SOCK_STREAM);
    const sockaddr_in address = loopback(port);
    if (socket.fd < 0 || connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    const timeval wait{1, 0};
    setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const std::string request = "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n";
    if (send(socket.fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
        return false;
    char reply[64] = {};
    const ssize_t got = recv(socket.fd, reply, sizeof reply - 1, 0);
    return got > 0 && std::string(reply, std::size_t(got)).rfind("RTSP/1.0 200", 0) == 0;
}

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

RtspRelay::RtspRelay(RtspServer::Options options)
{
    const int clientPort = options.port;
    std::string mount = options.mount;
    if (mount.empty() || mount.front() != '/')
        mount.insert(0, "/");
    options.port = 0;
    options.mount = "/source";
    mSource = std::make_unique<RtspServer>(options);
    std::string failure;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (launch(clientPort == 0 ? freeLocalPort() : clientPort, mount, failure))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    throw std::runtime_error(failure);
}

RtspRelay::~RtspRelay()
{
    mPush.reset();
    mRelay.reset();
}

bool RtspRelay::launch(int clientPort, const std::string& mount, std::string& failure)
{
    mPush.reset();
    mRelay.reset();
    const int sourcePort = freeLocalPort();
    const int rtpPort = freeRtpPorts();
    if (rtpPort == 0) {
        failure = "no free UDP ports for the relay";
        return false;
    }
    const std::string relayLog = mLogs.path() + "/relay.log", pushLog = mLogs.path() + "/ffmpeg.log";
    // The relay goes back to its built-in first RTP port whenever a connection ends while nothing is
    // mounted; it is set to the one picked here for that as well.
    mRelay = std::make_unique<Process>("perl",
        std::vector<std::string>{"-e", "use RTSP::Server; $RTSP::Server::RTP_START_PORT = shift; "
                                       "do '/usr/bin/rtsp-server-perl'; die $@ if $@;",
                                 std::to_string(rtpPort), "--clientport", std::to_string(clientPort), "--serverport", std::to_string(sourcePort),
                                 "--client_listen_address", "127.0.0.1", "--source_listen_address", "127.0.0.1",
                                 "--rtp_start_port", std::to_string(rtpPort), "--loglevel", "0"},
        Process::toFile(relayLog));
    const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
    while (!accepts(sourcePort) && mRelay->running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // ffmpeg pushes over UDP, as the relay takes it; the test stream comes to it over TCP.
    mPush = std::make_unique<Process>("ffmpeg",
        std::vector<std::string>{"-nostdin", "-loglevel", "error", "-rtsp_transport", "tcp", "-i", mSource->url(),
                                 "-map", "0:v", "-c", "copy", "-f", "rtsp",
                                 "rtsp://127.0.0.1:" + std::to_string(sourcePort) + mount},
        Process::toFile(pushLog));
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(clientPort) + mount;
    while (mRelay->running() && mPush->running() && std::chrono::steady_clock::now() < deadline) {
        if (describes(clientPort, url)) {
            // The relay goes on without the RTP ports it could not bind, and says so.
            if (contentsOf(relayLog).find("Error binding") != std::string::npos)
                break;
            mUrl = url;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    mPush.reset();
    mRelay.reset();
    failure = "the relay on 127.0.0.1:" + std::to_string(clientPort) + " did not describe " + url +
              "; relay: " + contentsOf(relayLog) + "; ffmpeg: " + contentsOf(pushLog);
    return false;
}

} // namespace orvane::test
