// Defines the application's stream address for the processes that link it instead of the
// program's built-in one.
#include "TestStreamAddress.h"

#include "LocalPort.h"

#include "address/StreamAddress.h"

namespace orvane::test {

int testStreamPort()
{
    static const int port = freeLocalPort();
    return port;
}

const std::string& testStreamAddress()
{
    static const std::string address = "rtsp://127.0.0.1:" + std::to_string(testStreamPort()) + "/orvane";
    return address;
}

} // namespace orvane::test

const char* orvane::streamAddress()
{
    return orvane::test::testStreamAddress().c_str();
}
