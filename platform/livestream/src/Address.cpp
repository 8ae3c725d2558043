/*
 * Checks, splits and rewrites RTSP stream addresses. partsOf finds where the authority ends, where
 * the login's '@' stands and where the colon between user and password stands. isStreamAddress
 * uses those positions to check the scheme, the host part and the decoded login. loginOf,
 * locationOf and maskedAddress each call partsOf again: loginOf takes out the percent-decoded
 * credentials, locationOf builds the address without them, and maskedAddress hides the password.
 */
#include "livestream/Address.h"

#include <algorithm>
#include <cctype>

namespace livestream {
namespace {

bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL (0x7f) count as control characters.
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
    // The authority ends at the first '/' or '?' after "://", or at the end of the text.
    parts.end = std::min(address.find_first_of("/?", parts.authority), address.size());
    const std::size_t at = address.rfind('@', parts.end - 1);
    if (at != std::string::npos && at >= parts.authority && at < parts.end) {
        parts.at = at;
        // The first ':' after "://" is taken, and only if it stands before the '@'. A ':' in the
        // host is therefore never taken for the login's colon.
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
        // An escape needs two more characters after the '%'. Text such as "%4" at the end, or
        // "%zz", is copied as it stands.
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

bool isHex(char c)
{
    return hexValue(c) >= 0;
}

bool isUnreserved(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Whether text is one or more characters each allowed by allowed or part of a "%XX" escape.
template <typename Allowed>
bool isEscapedText(const std::string& text, Allowed allowed)
{
    if (text.empty())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // A '%' must be followed by two hex digits, so "%2" or "%g0" fails the whole text.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return false;
            i += 2;
        } else if (!allowed(text[i])) {
            return false;
        }
    }
    return true;
}

// A port: one to five digits, at most 65535.
bool isPort(const std::string& text)
{
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::stoi(text) <= 65535;
}

// Where the zone separator ("%25") of a bracketed IPv6 host stands in host; npos for none.
std::size_t zoneOf(const std::string& host)
{
    const std::size_t zone = host.find("%25");
    // Only a "%25" inside the brackets counts as a zone. In "[fe80::1%25eth0]" the zone starts at
    // 8.
    return !host.empty() && host.front() == '[' && zone < host.find(']') ? zone : std::string::npos;
}

// A host part: a name (unreserved characters, sub-delimiters and escapes) or a bracketed IPv6
// address with an optional zone ("%25" and unreserved characters or escapes), then optionally ':'
// and a port.
bool isHostPart(const std::string& host)
{
    std::size_t portColon = 0;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos)
            return false;
        const std::size_t zone = zoneOf(host);
        // The literal runs from after '[' to the zone or ']', whichever comes first. It must hold
        // a ':' and only hex digits, ':' and '.'.
        const std::string literal = host.substr(1, std::min(zone, close) - 1);
        if (literal.find(':') == std::string::npos ||
            !std::all_of(literal.begin(), literal.end(), [](char c) { return isHex(c) || c == ':' || c == '.'; }))
            return false;
        if (zone != std::string::npos && !isEscapedText(host.substr(zone + 3, close - zone - 3), isUnreserved))
            return false;
        portColon = close + 1;
    } else {
        // A name ends at its first ':'. An empty name fails, because isEscapedText rejects empty
        // text.
        portColon = std::min(host.find(':'), host.size());
        const auto isNameCharacter = [](char c) {
            return isUnreserved(c) || std::string("!$&'()*+,;=").find(c) != std::string::npos;
        };
        if (!isEscapedText(host.substr(0, portColon), isNameCharacter))
            return false;
    }
    if (portColon == host.size())
        return true;
    // Whatever follows the name or ']' must be ':' and a valid port. "cam:554" passes, "cam:"
    // fails and "[::1]x" fails.
    return host[portColon] == ':' && isPort(host.substr(portColon + 1));
}

} // namespace

bool isStreamAddress(const std::string& address)
{
    if (std::any_of(address.begin(), address.end(), isControl))
        return false;
    if (!hasScheme(address, "rtsp") && !hasScheme(address, "rtsps"))
        return false;
    const Parts parts = partsOf(address);
    // The host starts after the login's '@', or right after "://" when there is no login. If it
    // starts at the end of the authority, the host is empty and the address is refused.
    const std::size_t host = parts.at == std::string::npos ? parts.authority : parts.at + 1;
    if (host >= parts.end || !isHostPart(address.substr(host, parts.end - host)))
        return false;
    const std::optional<Login> login = loginOf(address);
    // A decoded "%00" would put a '\0' into the user or password, which would end that text early
    // wherever it is passed as a C string.
    return !login || (login->user.find('\0') == std::string::npos && login->password.find('\0') == std::string::npos);
}

std::optional<Login> loginOf(const std::string& address)
{
    const Parts parts = partsOf(address);
    if (parts.at == std::string::npos)
        return std::nullopt;
    const std::size_t userEnd = parts.colon == std::string::npos ? parts.at : parts.colon;
    Login login;
    // Without a colon the whole login is the user and the password stays empty. "a%40b@h" gives
    // the user "a@b".
    login.user = decoded(address.substr(parts.authority, userEnd - parts.authority));
    if (parts.colon != std::string::npos)
        login.password = decoded(address.substr(parts.colon + 1, parts.at - parts.colon - 1));
    return login;
}

std::string locationOf(const std::string& address)
{
    const Parts parts = partsOf(address);
    // Text without "://" has no authority and is returned as it is.
    if (parts.authority == std::string::npos)
        return address;
    const std::size_t host = parts.at == std::string::npos ? parts.authority : parts.at + 1;
    std::string hostPart = address.substr(host, parts.end - host);
    const std::size_t zone = zoneOf(hostPart);
    if (zone != std::string::npos) {
        const std::size_t close = hostPart.find(']');
        hostPart = hostPart.substr(0, zone) + "%" + decoded(hostPart.substr(zone + 3, close - zone - 3)) +
                   hostPart.substr(close);
    }
    return address.substr(0, parts.authority) + hostPart + address.substr(parts.end);
}

std::string maskedAddress(const std::string& address)
{
    const Parts parts = partsOf(address);
    // The address is returned unchanged when it has no password, and also when the password is
    // empty, as in "u:@h".
    if (parts.colon == std::string::npos || parts.colon + 1 == parts.at)
        return address;
    return address.substr(0, parts.colon + 1) + "***" + address.substr(parts.at);
}

} // namespace livestream
