#pragma once

#include <string>

namespace livestream {

// Whether the capture takes address as a stream: the scheme rtsp or rtsps in any case, then "://",
// then a host part that does not start with '/', and no control character anywhere. The configure
// step checks the build-time address by the same rule.
bool isStreamAddress(const std::string& address);

// The address as it may be shown: a password in the authority's user information (the part before
// the last '@' that precedes the first '/', '?' or '#' after "://") becomes "***", the user name
// and every other byte stay. An address with no password (no ':' in the user information, or no
// user information) comes back unchanged.
std::string maskedAddress(const std::string& address);

} // namespace livestream
