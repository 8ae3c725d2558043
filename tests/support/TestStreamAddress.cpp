// Defines the application's stream address for the processes that link it instead of the
// program's built-in one.
#include "TestStreamAddress.h"

#include "LocalPort.h"

#include "address/StreamAddress.h"

#include <cstdlib>
#include <regex>

namespace orvane::test {

namespace {
struct Address {
    std::string text;
    int port = 0;
};

const Address& address()
{
    static const Address chosen = [] {
        Address a;
        if (const char* set = std::getenv("ORVANE_TEST_STREAM_ADDRESS"); set && *set) {
            a.text = set;
            std::smatch m;
            if (std::regex_search(a.text, m, std::regex(R"(^rtsps?://[^/:]+:(\d+))")))
                a.port = std::stoi(m[1]);
        } else {
            a.port = freeLocalPort();
            a.text = "rtsp://127.0.0.1:" + std::to_string(a.port) + "/orvane";
        }
        return a;
    }();
    return chosen;
}
} // namespace

const std::string& testStreamAddress()
{
    return address().text;
}

int testStreamPort()
{
    return address().port;
}

} // namespace orvane::test

const char* orvane::streamAddress()
{
    return orvane::test::testStreamAddress().c_str();
}
