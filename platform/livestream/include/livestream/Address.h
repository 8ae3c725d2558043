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
// then an authority whose host part is a host, no control character anywhere, and no login that
// decodes to a NUL. A host part is a name (letters, digits, "-._~!$&'()*+,;=" and escapes) or a
// bracketed IPv6 address with an optional zone ("%25" then letters, digits, "-._~" and escapes),
// then optionally ':' and a port of one to five digits up to 65535. A raw '/' or '?' in a login
// leaves a host part that is none (its port is not digits), as a rule. The configure step checks
// the build-time address by the same rule.
bool isStreamAddress(const std::string& address);

struct Login {
    std::string user, password;
};

// The address's login, decoded; nothing when it has none.
std::optional<Login> loginOf(const std::string& address);

// The address as the capture opens it: without its login (and the '@' after it), and an IPv6 zone
// decoded ("[fe80::1%25eth0]" becomes "[fe80::1%eth0]", as the resolver takes it); every other byte
// as it is.
std::string locationOf(const std::string& address);

// The address as it may be shown: a non-empty password becomes "***"; the user name and every other
// byte stay as they are.
std::string maskedAddress(const std::string& address);

} // namespace livestream
