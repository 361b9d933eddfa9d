// Addresses on the command line: which are the loopback, which reach other machines, and which are
// no address at all.
#include <gtest/gtest.h>

#include "remote/ListenAddress.h"

namespace kelvara::remote {
namespace {

// Each case gives the host without brackets, the port, and whether the listener is on the loopback
// only.
TEST(ListenAddress, TellsTheLoopbackFromEverythingElse) {
    const struct {
        const char* text;
        const char* host;
        int port;
        bool loopback;
    } cases[] = {
        {"127.0.0.1:5025", "127.0.0.1", 5025, true},
        {"127.1.2.3:1", "127.1.2.3", 1, true},
        {"[::1]:8080", "::1", 8080, true},
        {"0.0.0.0:5025", "0.0.0.0", 5025, false},
        {"192.0.2.7:0", "192.0.2.7", 0, false},
        {"[::]:5025", "::", 5025, false},
        {"[::ffff:127.0.0.1]:5025", "::ffff:127.0.0.1", 5025, true},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto a = ParseListenAddress(c.text, &error);
        ASSERT_TRUE(a) << c.text << ": " << error;
        EXPECT_EQ(a->host, c.host);
        EXPECT_EQ(a->port, c.port);
        EXPECT_EQ(a->loopback, c.loopback) << c.text;
    }
}

TEST(ListenAddress, RefusesWhatIsNoAddressNamingIt) {
    // Refused in turn: a bare port, a host name, an empty port, an empty host, a port above 65535,
    // trailing junk in the port, and a three-part IPv4.
    for (const char* text : {"5025", "localhost:5025", "127.0.0.1:", ":5025", "127.0.0.1:65536", "127.0.0.1:50x", "1.2.3:80"}) {
        std::string error;
        EXPECT_FALSE(ParseListenAddress(text, &error)) << text;
        // Each refusal must also fill in the error text.
        EXPECT_FALSE(error.empty()) << text;
    }
}

// A mapped IPv6 form counts only when it wraps a 127 address, and text that is no address is not
// loopback.
TEST(ListenAddress, PeersOnTheLoopbackIncludeMappedIpv4) {
    EXPECT_TRUE(IsLoopbackPeer("127.0.0.1"));
    EXPECT_TRUE(IsLoopbackPeer("::1"));
    EXPECT_TRUE(IsLoopbackPeer("::ffff:127.0.0.1"));
    EXPECT_FALSE(IsLoopbackPeer("::ffff:192.0.2.7"));
    EXPECT_FALSE(IsLoopbackPeer("198.18.0.1"));
    EXPECT_FALSE(IsLoopbackPeer("garbage"));
}

// In this example a space, a slash and a plus each become one underscore, while letters, digits,
// hyphen and underscore stay.
TEST(ListenAddress, BenchNamesKeepOnlySafeCharacters) {
    EXPECT_EQ(SanitizeBenchName("SIM00001"), "SIM00001");
    EXPECT_EQ(SanitizeBenchName("KM 7240/A+b_c-d"), "KM_7240_A_b_c-d");
}

}  // namespace
}  // namespace kelvara::remote
