/*
 * Holds an exclusive flock on /tmp/orvane-port-N.lock for as long as the object lives, blocking
 * until any other holder lets go. Port 8554, for example, locks /tmp/orvane-port-8554.lock.
 * Closing the descriptor in the destructor releases the lock.
 */
#include "PortLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace orvane::test {

PortLock::PortLock(int port)
{
    const std::string path = "/tmp/orvane-port-" + std::to_string(port) + ".lock";
    // Opened without O_CREAT first: a sticky /tmp may refuse O_CREAT on another user's file.
    mFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (mFd < 0 && errno == ENOENT)
        mFd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (mFd < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    int result;
    // A signal that interrupts the blocking wait makes flock fail with EINTR; the wait is then
    // resumed.
    do
        result = ::flock(mFd, LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        // errno is saved before close, which may change it, so the message reports flock's error.
        const int error = errno;
        ::close(mFd);
        throw std::runtime_error("cannot lock " + path + ": " + std::strerror(error));
    }
}

PortLock::~PortLock()
{
    ::close(mFd);
}

} // namespace orvane::test
