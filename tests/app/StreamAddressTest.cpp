// The stream address fixed at build time goes into the program as data.
#include "Process.h"
#include "ScratchDir.h"
#include "WaitUntil.h"
#include "XServer.h"

#include "livestream/Address.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// One table for both places that decide what a stream address is: the configure step, which
// takes the build-time address, and the capture's rule, which takes the address it opens.
struct AddressCase {
    std::string name;
    std::string address;
    std::string why; // the configure step's reason for refusing it; empty when it is taken
    std::string password{}; // as the user meant it, when the address holds one: nothing may show it
};

void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string kNotAHost = "its host part is not a host with a port of digits";

class StreamAddressRule : public ::testing::TestWithParam<AddressCase> {};

// Configuring the project with a refused address stops with one clear message; with a taken one
// it goes through.
TEST_P(StreamAddressRule, DecidesTheConfigureStep)
{
    const AddressCase& c = GetParam();
    const orvane::test::ScratchDir dir;
    const std::string log = dir.path() + "/configure.log";
    orvane::test::Process cmake("cmake", {"-S", ORVANE_SOURCE_DIR, "-B", dir.path() + "/build",
                                          "-DORVANE_BUILD_TESTS=OFF", "-DORVANE_STREAM_ADDRESS=" + c.address},
                                orvane::test::Process::toFile(log));
    ASSERT_TRUE(cmake.wait(std::chrono::seconds(90)));
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // CMake wraps and indents long messages: every run of white space counts as one space.
    std::string output;
    for (const char ch : text) {
        if (!std::isspace(static_cast<unsigned char>(ch)))
            output += ch;
        else if (output.empty() || output.back() != ' ')
            output += ' ';
    }
    if (!c.password.empty()) {
        const std::string written = c.address.substr(0, c.address.rfind('@'));
        EXPECT_EQ(output.find(c.password), std::string::npos) << output;
        EXPECT_EQ(output.find(written.substr(written.find(':', 7) + 1)), std::string::npos) << output;
    }
    if (c.why.empty()) {
        EXPECT_EQ(cmake.exitCode(), 0) << output;
        EXPECT_EQ(output.find("ORVANE_STREAM_ADDRESS is refused"), std::string::npos) << output;
    } else {
        EXPECT_NE(cmake.exitCode(), 0) << output;
        EXPECT_NE(output.find("ORVANE_STREAM_ADDRESS is refused: " + c.why), std::string::npos) << output;
    }
}

// The capture takes exactly the addresses the configure step takes.
TEST_P(StreamAddressRule, DecidesTheCapture)
{
    const AddressCase& c = GetParam();
    EXPECT_EQ(livestream::isStreamAddress(c.address), c.why.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, StreamAddressRule, ::testing::Values(
    AddressCase{"Camera", "rtsp://tamsell-360-camera.local", ""},
    AddressCase{"UpperCaseScheme", "RTSP://cam/x", ""},
    AddressCase{"MixedCaseSecureWithLogin", "RtspS://user:pa%40ss@camera.local:322/live?a=b@c", ""},
    AddressCase{"Empty", "", "it is empty"},
    AddressCase{"Tab", "rtsp://camera.local/a\tb", "it holds a control character"},
    AddressCase{"Newline", "rtsp://camera.local/a\nb", "it holds a control character"},
    AddressCase{"Escape", "rtsp://camera.local/\x1b[2J", "it holds a control character"},
    AddressCase{"Delete", "rtsp://camera.local/\x7f", "it holds a control character"},
    AddressCase{"OtherScheme", "http://camera.local", "it is not an rtsp:// or rtsps:// address"},
    AddressCase{"UpperCaseOtherScheme", "RTSPU://camera.local", "it is not an rtsp:// or rtsps:// address"},
    AddressCase{"NoScheme", "camera.local", "it is not an rtsp:// or rtsps:// address"},
    AddressCase{"UserWithoutPassword", "rtsp://viewer@camera.local/live", ""},
    AddressCase{"RawAtColonAndHashInPassword", "rtsp://viewer:p@ss:w#1@camera.local/live", ""},
    AddressCase{"NoHost", "rtsp://", "it names no host"},
    AddressCase{"PathForHost", "RTSP:///orvane", "it names no host"},
    AddressCase{"QueryForHost", "rtsp://?x=a@b", "it names no host"},
    AddressCase{"LoginWithoutHost", "rtsp://viewer:secret@/live", "it names no host"},
    // A raw '/' or '?' in a password ends the authority there: what is left for a host is none.
    AddressCase{"RawSlashInPassword", "rtsp://admin:Ab/9x@cam.local/stream", kNotAHost, "Ab/9x"},
    AddressCase{"RawQuestionMarkInPassword", "rtsp://admin:Ab?9x@cam.local/stream", kNotAHost, "Ab?9x"},
    AddressCase{"SchemeInPassword", "rtsp://admin:a://b@cam.local/stream", kNotAHost, "a://b"},
    AddressCase{"EscapedSlashAndQuestionMark", "rtsp://admin:Ab%2F9%3Fx@cam.local/stream", "", "Ab/9?x"},
    AddressCase{"Port", "rtsp://cam.local:65535/x", ""},
    AddressCase{"EmptyPort", "rtsp://cam.local:/x", kNotAHost},
    AddressCase{"PortOutOfRange", "rtsp://cam.local:65536/x", kNotAHost},
    AddressCase{"SpaceInHost", "rtsp://cam local/x", kNotAHost},
    AddressCase{"Ipv6", "rtsp://[::1]:8554/x", ""},
    AddressCase{"Ipv6Zone", "rtsp://viewer:s3cr%3Ft@[fe80::1%25eth0]:554/x", "", "s3cr?t"},
    AddressCase{"Ipv6Unclosed", "rtsp://[fe80::1/x", kNotAHost},
    AddressCase{"Ipv6ZoneNotEscaped", "rtsp://[fe80::1%eth0]/x", kNotAHost},
    AddressCase{"NulInPassword", "rtsp://admin:Zqx7%00Wv@cam.local/x", "its login decodes to a NUL byte (%00)", "Zqx7"},
    AddressCase{"NulInUser", "rtsp://ad%00min:x@cam.local/x", "its login decodes to a NUL byte (%00)"}),
    [](const auto& info) { return info.param.name; });

// An address made of quotes, backslashes, a semicolon and C++ that would run a command if it were
// pasted into the source: the program builds, the title holds it byte for byte, nothing runs.
TEST(BuiltInAddress, ReachesTheTitleByteForByte)
{
    std::ifstream in(ORVANE_QUOTED_ADDRESS_FILE, std::ios::binary);
    const std::string address((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(address.find("\\v\\x41;b\\\""), std::string::npos) << address;
    fs::remove(ORVANE_INJECTED_FILE);

    orvane::test::XServer server;
    server.makeDefault();
    orvane::test::Process app(ORVANE_QUOTED_APP, {}, orvane::test::Process::toFile("/dev/null"));
    const std::string window = orvane::test::windowOf(app.pid(), std::chrono::seconds(30));
    ASSERT_FALSE(window.empty());

    // xdotool prints the title as it is, without escaping.
    const std::string expected = "Orvane: " + address + " Tamsell: 60 fps";
    std::string title;
    orvane::test::waitUntil([&] {
        title = orvane::test::runCommand("xdotool getwindowname " + window);
        if (!title.empty() && title.back() == '\n')
            title.pop_back();
        return title == expected;
    }, std::chrono::seconds(10), std::chrono::milliseconds(100));
    EXPECT_EQ(title, expected);
    app.terminate();
    EXPECT_TRUE(app.wait(std::chrono::seconds(20)));
    EXPECT_FALSE(fs::exists(ORVANE_INJECTED_FILE)) << "the address ran as code";
}

} // namespace
