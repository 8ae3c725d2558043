// Stream addresses: what may be shown of them, and the capture opening them as the rule takes them.
#include "livestream/Address.h"
#include "livestream/Capture.h"

#include "RtspServer.h"
#include "TestPanorama.h"

#include <gtest/gtest.h>

#include <optional>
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

// Only the login counts: what stands before the last '@' of the authority, which ends at the first
// '/' or '?' after "://".
INSTANTIATE_TEST_SUITE_P(Table, MaskedAddress, ::testing::Values(
    MaskCase{"NoUser", "rtsp://tamsell-360-camera.local", "rtsp://tamsell-360-camera.local"},
    MaskCase{"UserAndPassword", "rtsp://user:password@host:554/path", "rtsp://user:***@host:554/path"},
    MaskCase{"UserWithoutPassword", "rtsp://user@host/live", "rtsp://user@host/live"},
    MaskCase{"EmptyPassword", "rtsp://user:@host", "rtsp://user:@host"},
    MaskCase{"AtInPathAndQuery", "rtsp://host:554/a:b@c?d=e:f@g", "rtsp://host:554/a:b@c?d=e:f@g"},
    MaskCase{"AtAndColonInPassword", "rtsp://user:p@ss:w@host/live", "rtsp://user:***@host/live"},
    MaskCase{"HashInPassword", "rtsp://viewer:Pa#ss@127.0.0.1:8554/pano", "rtsp://viewer:***@127.0.0.1:8554/pano"},
    MaskCase{"HashBeforeTheLogin", "rtsp://host#u:p@x", "rtsp://host#u:***@x"},
    MaskCase{"QueryRightAfterHost", "rtsp://u:secret@host?next=a:b@c", "rtsp://u:***@host?next=a:b@c"},
    MaskCase{"PercentEncoded", "RTSPS://us%3Aer:p%40ss%2F@[::1]:322/x", "RTSPS://us%3Aer:***@[::1]:322/x"},
    MaskCase{"EscapedSlashAndQuestionMark", "rtsp://admin:Ab%2F9%3Fx@cam.local/stream", "rtsp://admin:***@cam.local/stream"},
    MaskCase{"Ipv6Zone", "rtsp://admin:Ab%2F9x@[fe80::1%25eth0]:554/s", "rtsp://admin:***@[fe80::1%25eth0]:554/s"}),
    [](const auto& info) { return info.param.name; });

struct LoginCase {
    std::string name, address;
    std::optional<livestream::Login> login;
    std::string location; // the address as the capture opens it
};

void PrintTo(const LoginCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoginOfAddress : public ::testing::TestWithParam<LoginCase> {};

// The login the capture gives the server, and the address it opens without it (an IPv6 zone decoded
// for the resolver), by the same rule as the mask.
TEST_P(LoginOfAddress, SplitsUserAndPasswordFromTheAddress)
{
    const LoginCase& c = GetParam();
    const std::optional<livestream::Login> login = livestream::loginOf(c.address);
    ASSERT_EQ(login.has_value(), c.login.has_value());
    if (login) {
        EXPECT_EQ(login->user, c.login->user);
        EXPECT_EQ(login->password, c.login->password);
    }
    EXPECT_EQ(livestream::locationOf(c.address), c.location);
}

INSTANTIATE_TEST_SUITE_P(Table, LoginOfAddress, ::testing::Values(
    LoginCase{"None", "rtsp://host:554/a:b@c", std::nullopt, "rtsp://host:554/a:b@c"},
    LoginCase{"RawHash", "rtsp://viewer:Pa#ss@h:1/p", livestream::Login{"viewer", "Pa#ss"}, "rtsp://h:1/p"},
    LoginCase{"RawAtAndColon", "rtsp://viewer:p@ss:w0rd@h/p", livestream::Login{"viewer", "p@ss:w0rd"}, "rtsp://h/p"},
    LoginCase{"Escaped", "rtsp://viewer:p%40ss%3aw0rd@h/p", livestream::Login{"viewer", "p@ss:w0rd"}, "rtsp://h/p"},
    LoginCase{"NoPassword", "rtsp://viewer@h/p", livestream::Login{"viewer", ""}, "rtsp://h/p"},
    LoginCase{"PercentStartingNoEscape", "rtsp://viewer:50%off@h", livestream::Login{"viewer", "50%off"}, "rtsp://h"},
    LoginCase{"EscapeCutShort", "rtsp://us%3Aer:x%2@h", livestream::Login{"us:er", "x%2"}, "rtsp://h"},
    LoginCase{"QueryAfterHost", "RTSPS://u:p@[::1]:322?y=a@b", livestream::Login{"u", "p"}, "RTSPS://[::1]:322?y=a@b"},
    LoginCase{"EscapedSlashAndQuestionMark", "rtsp://admin:Ab%2F9%3Fx@cam.local/stream",
              livestream::Login{"admin", "Ab/9?x"}, "rtsp://cam.local/stream"},
    LoginCase{"Ipv6Zone", "rtsp://u:p@[fe80::1%25eth0]:554/a%25b", livestream::Login{"u", "p"},
              "rtsp://[fe80::1%eth0]:554/a%25b"},
    LoginCase{"Ipv6ZoneWithEscapes", "rtsp://[fe80::1%25en%70s3]/x", std::nullopt, "rtsp://[fe80::1%enps3]/x"},
    LoginCase{"EscapedPercentOutsideTheZone", "rtsp://h%25x:1/[a%25b]", std::nullopt, "rtsp://h%25x:1/[a%25b]"}),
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

struct CameraLogin {
    std::string name, password;
    std::string written; // the password as it stands in the address
};

void PrintTo(const CameraLogin& c, std::ostream* os)
{
    *os << c.name;
}

class CameraLoginOpens : public ::testing::TestWithParam<CameraLogin> {};

// Logins as cameras have them, written into the address as users write them: each opens a server
// asking for it and gives its picture, and the address as shown holds the password in no form.
TEST_P(CameraLoginOpens, OpensAndShowsNoPassword)
{
    const CameraLogin& c = GetParam();
    orvane::test::RtspServer::Options options{640, 320};
    options.user = "viewer";
    options.password = c.password;
    const orvane::test::RtspServer server(options);
    const std::string address = "rtsp://viewer" + (c.written.empty() ? "" : ":" + c.written) + "@127.0.0.1:" +
                                std::to_string(server.port()) + "/orvane";
    livestream::Capture capture;
    ASSERT_TRUE(capture.open(address, cv::CAP_GSTREAMER, {cv::CAP_PROP_OPEN_TIMEOUT_MSEC, 15000})) << address;
    cv::Mat picture;
    ASSERT_TRUE(capture.read(picture));
    EXPECT_EQ(orvane::test::panorama::mismatches(picture), "");

    const std::string shown = livestream::maskedAddress(address);
    EXPECT_EQ(shown, "rtsp://viewer" + std::string(c.password.empty() ? "" : ":***") + "@127.0.0.1:" +
                         std::to_string(server.port()) + "/orvane");
    if (!c.password.empty()) {
        EXPECT_EQ(shown.find(c.password), std::string::npos) << shown;
        EXPECT_EQ(shown.find(c.written), std::string::npos) << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CameraLoginOpens, ::testing::Values(
    CameraLogin{"RawHash", "Pa#ss", "Pa#ss"},
    CameraLogin{"RawAtAndColon", "p@ss:w0rd", "p@ss:w0rd"},
    CameraLogin{"Escaped", "p@ss:w0rd", "p%40ss%3Aw0rd"},
    CameraLogin{"UserWithoutPassword", "", ""},
    CameraLogin{"PercentStartingNoEscape", "50%off", "50%off"},
    CameraLogin{"EscapedSlashAndQuestionMark", "Ab/9?x", "Ab%2F9%3Fx"}),
    [](const auto& info) { return info.param.name; });

} // namespace
