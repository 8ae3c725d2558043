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

// Where the parts of an address stand; npos for those it lacks.
struct Parts {
    std::size_t authority = std::string::npos; // just after "://"
    std::size_t end = std::string::npos;       // just after the authority
    std::size_t at = std::string::npos;        // the '@' that ends the login
    std::size_t colon = std::string::npos;     // the ':' between user and password
};

Parts partsOf(const std::string& address)
{
    Parts parts;
    const std::size_t separator = address.find("://");
    if (separator == std::string::npos)
        return parts;
    parts.authority = separator + 3;
    parts.end = std::min(address.find_first_of("/?", parts.authority), address.size());
    const std::size_t at = address.rfind('@', parts.end - 1);
    if (at != std::string::npos && at >= parts.authority && at < parts.end) {
        parts.at = at;
        const std::size_t colon = address.find(':', parts.authority);
        if (colon < at)
            parts.colon = colon;
    }
    return parts;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

std::string decoded(const std::string& text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low >= 0) {
            result += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

} // namespace

bool isStreamAddress(const std::string& address)
{
    if (std::any_of(address.begin(), address.end(), isControl))
        return false;
    if (!hasScheme(address, "rtsp") && !hasScheme(address, "rtsps"))
        return false;
    const Parts parts = partsOf(address);
    const std::size_t host = parts.at == std::string::npos ? parts.authority : parts.at + 1;
    return host < parts.end;
}

std::optional<Login> loginOf(const std::string& address)
{
    const Parts parts = partsOf(address);
    if (parts.at == std::string::npos)
        return std::nullopt;
    const std::size_t userEnd = parts.colon == std::string::npos ? parts.at : parts.colon;
    Login login;
    login.user = decoded(address.substr(parts.authority, userEnd - parts.authority));
    if (parts.colon != std::string::npos)
        login.password = decoded(address.substr(parts.colon + 1, parts.at - parts.colon - 1));
    return login;
}

std::string withoutLogin(const std::string& address)
{
    const Parts parts = partsOf(address);
    if (parts.at == std::string::npos)
        return address;
    return address.substr(0, parts.authority) + address.substr(parts.at + 1);
}

std::string maskedAddress(const std::string& address)
{
    const Parts parts = partsOf(address);
    if (parts.colon == std::string::npos || parts.colon + 1 == parts.at)
        return address;
    return address.substr(0, parts.colon + 1) + "***" + address.substr(parts.at);
}

} // namespace livestream
