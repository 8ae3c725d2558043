#pragma once

#include <optional>
#include <string>

namespace livestream {

// A stream address is read by one rule, for opening it and for showing it alike: its authority runs
// from "://" to the first '/' or '?' after it (or to the end); the login is what stands in the
// authority before its last '@', the host part what stands after it. The login's user and password
// split at its first ':' (none: the password is empty), each with its percent-escapes decoded (a '%'
// that starts no escape stays as it is).

// Whether the capture takes address as a stream: the scheme rtsp or rtsps in any case, then "://",
// then an authority whose host part is not empty, and no control character anywhere. The configure
// step checks the build-time address by the same rule.
bool isStreamAddress(const std::string& address);

struct Login {
    std::string user, password;
};

// The address's login, decoded; nothing when it has none.
std::optional<Login> loginOf(const std::string& address);

// The address without its login (and the '@' after it): every other byte as it is.
std::string withoutLogin(const std::string& address);

// The address as it may be shown: a non-empty password becomes "***"; the user name and every other
// byte stay as they are.
std::string maskedAddress(const std::string& address);

} // namespace livestream
