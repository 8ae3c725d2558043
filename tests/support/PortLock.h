#pragma once

namespace orvane::test {

// Holds a fixed TCP port of the shared loopback for this process while it lives: an exclusive
// lock (flock) on a file in /tmp named after the port, taken by every test process that needs
// the port there, so they use it one after another. A process in a network namespace of its own
// (PrivateNetwork.h) needs none. The lock goes with the process, however it ends.
class PortLock {
public:
    // Waits until the port is this process's; throws std::runtime_error when the file cannot be used.
    explicit PortLock(int port);
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

private:
    int mFd = -1;
};

} // namespace orvane::test
