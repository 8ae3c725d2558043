#pragma once

#include <string>

namespace livestream {

// Whether the capture takes address as a stream: the scheme rtsp or rtsps in any case, then "://",
// then a host part that does not start with '/', and no control character anywhere. The configure
// step checks the build-time address by the same rule.
bool isStreamAddress(const std::string& address);

} // namespace livestream
