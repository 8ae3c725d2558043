// Stream addresses: what may be shown of them, and the capture opening them as the rule takes them.
#include "livestream/Address.h"
#include "livestream/Capture.h"

#include "RtspServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct MaskCase {
    std::string name, address, shown;
};

void PrintTo(const MaskCase& c, std::ostream* os)
{
    *os << c.name;
}

class MaskedAddress : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskedAddress, HidesOnlyThePassword)
{
    EXPECT_EQ(livestream::maskedAddress(GetParam().address), GetParam().shown);
}

// Only the user information of the authority counts: the part before the last '@' that comes
// before the first '/', '?' or '#'.
INSTANTIATE_TEST_SUITE_P(Table, MaskedAddress, ::testing::Values(
    MaskCase{"NoUser", "rtsp://tamsell-360-camera.local", "rtsp://tamsell-360-camera.local"},
    MaskCase{"UserAndPassword", "rtsp://user:password@host:554/path", "rtsp://user:***@host:554/path"},
    MaskCase{"UserWithoutPassword", "rtsp://user@host/live", "rtsp://user@host/live"},
    MaskCase{"EmptyPassword", "rtsp://user:@host", "rtsp://user:***@host"},
    MaskCase{"AtInPathAndQuery", "rtsp://host:554/a:b@c?d=e:f@g", "rtsp://host:554/a:b@c?d=e:f@g"},
    MaskCase{"AtInPassword", "rtsp://user:p@ss:w@host/live", "rtsp://user:***@host/live"},
    MaskCase{"QueryRightAfterHost", "rtsp://u:secret@host?next=a:b@c", "rtsp://u:***@host?next=a:b@c"},
    MaskCase{"FragmentRightAfterHost", "rtsp://host#u:p@x", "rtsp://host#u:p@x"},
    MaskCase{"PercentEncoded", "RTSPS://us%3Aer:p%40ss%2F@[::1]:322/x", "RTSPS://us%3Aer:***@[::1]:322/x"}),
    [](const auto& info) { return info.param.name; });

// A server that asks for a login: the capture opens it with the address holding the login, with
// the scheme in any case, and not without the right password.
TEST(Capture, OpensWithTheLoginInItsAddress)
{
    orvane::test::RtspServer::Options options{320, 160};
    options.user = "viewer";
    options.password = "p@ss:w/rd %1";
    const orvane::test::RtspServer server(options);
    const std::string url = server.url();
    ASSERT_EQ(url.rfind("rtsp://viewer:p%40ss%3Aw%2Frd%20%251@127.0.0.1:", 0), 0u) << url;
    const std::string rest = url.substr(url.find('@'));
    struct Case {
        std::string what, address;
        bool opens;
    };
    const std::vector<Case> cases{
        {"the login", url, true},
        {"the login, scheme in upper case", "RTSP" + url.substr(4), true},
        {"a wrong password", "rtsp://viewer:p%40ss" + rest, false},
        {"no login", "rtsp://" + rest.substr(1), false},
    };
    for (const Case& c : cases) {
        livestream::Capture capture;
        EXPECT_EQ(capture.open(c.address, cv::CAP_GSTREAMER, {cv::CAP_PROP_OPEN_TIMEOUT_MSEC, 5000}), c.opens) << c.what;
        cv::Mat picture;
        EXPECT_EQ(capture.read(picture) && picture.size() == cv::Size(320, 160), c.opens) << c.what;
    }
}

} // namespace
