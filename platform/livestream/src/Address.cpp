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

std::string maskedAddress(const std::string& address)
{
    const std::size_t separator = address.find("://");
    if (separator == std::string::npos)
        return address;
    const std::size_t authority = separator + 3;
    const std::size_t end = std::min(address.find_first_of("/?#", authority), address.size());
    const std::string userHost = address.substr(authority, end - authority);
    const std::size_t at = userHost.rfind('@');
    const std::size_t colon = userHost.find(':');
    if (at == std::string::npos || colon == std::string::npos || colon > at)
        return address;
    return address.substr(0, authority + colon + 1) + "***" + address.substr(authority + at);
}

} // namespace livestream
