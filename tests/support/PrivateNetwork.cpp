/*
 * Moves the process into a new network namespace with unshare, then brings up its loopback by
 * reading and setting lo's flags through a UDP socket. Any failure returns false and writes the
 * failing step and strerror(errno) into why.
 */
#include "PrivateNetwork.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane::test {

bool enterPrivateNetwork(std::string* why)
{
    auto fail = [why](const char* what) {
        if (why)
            *why = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    if (unshare(CLONE_NEWNET) != 0)
        return fail("unshare(CLONE_NEWNET)");
    // A new namespace's loopback starts down.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags |= IFF_UP;
        ok = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    // errno is kept across close, so fail reports the ioctl's error.
    const int error = errno;
    close(fd);
    errno = error;
    // On success this returns true; otherwise fail fills in why and returns false.
    return ok || fail("bringing up lo");
}

} // namespace orvane::test
