#include "livestream/Address.h"

#include <algorithm>
#include <cctype>

namespace livestream {
namespace {

bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// Whether address starts with scheme (lower case) followed by "://", in any case.
bool hasScheme(const std::string& address, const std::string& scheme)
{
    const std::string prefix = scheme + "://";
    return address.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), address.begin(),
               [](char a, char b) { return std::tolower(static_cast<unsigned char>(b)) == a; });
}

} // namespace

bool isStreamAddress(const std::string& address)
{
    if (std::any_of(address.begin(), address.end(), isControl))
        return false;
    for (const char* scheme : {"rtsp", "rtsps"}) {
        const std::size_t host = std::string(scheme).size() + 3;
        if (hasScheme(address, scheme) && address.size() > host && address[host] != '/')
            return true;
    }
    return false;
}

} // namespace livestream
