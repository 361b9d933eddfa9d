// kelvara-cli serve's command line: the defaults, each option, and the refusal of an address that
// other machines reach unless --allow-remote is given.
#include <gtest/gtest.h>

#include "cli/ServeArguments.h"

namespace kelvara::cli {
namespace {

TEST(ServeArguments, DefaultsAndOptions) {
    std::string error;
    auto s = ParseServeArguments({}, &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->scpi.host, "127.0.0.1");
    EXPECT_EQ(s->scpi.port, 5025);
    EXPECT_FALSE(s->name);
    EXPECT_FALSE(s->allowRemote);
    EXPECT_FALSE(s->leaveBench);
    EXPECT_EQ(s->http.port, 8080);
    EXPECT_TRUE(s->http.loopback);
    EXPECT_FALSE(s->mqtt);

    s = ParseServeArguments({"--http", "127.0.0.1:0", "--mqtt", "mqtts://broker.lab:8883", "--mqtt-interval", "2.5",
                             "--mqtt-ca", "/etc/lab-ca.pem", "--mqtt-credentials", "/home/u/.mqtt"}, &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->http.port, 0);
    ASSERT_TRUE(s->mqtt);
    EXPECT_TRUE(s->mqtt->tls);
    EXPECT_EQ(s->mqtt->host, "broker.lab");
    EXPECT_EQ(s->mqtt->port, 8883);
    EXPECT_DOUBLE_EQ(s->mqttInterval, 2.5);
    EXPECT_EQ(s->mqttCa, "/etc/lab-ca.pem");
    EXPECT_EQ(s->mqttCredentials, "/home/u/.mqtt");

    // An IPv6 address is written in brackets and kept without them: "[::1]:6000" gives host "::1"
    // and port 6000.
    s = ParseServeArguments({"--scpi", "[::1]:6000", "--name=lab-3", "--leave-bench", "--serial", "SIM00002"}, &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->scpi.host, "::1");
    EXPECT_EQ(s->scpi.port, 6000);
    EXPECT_EQ(s->name, "lab-3");
    EXPECT_TRUE(s->leaveBench);
    EXPECT_EQ(s->board.serial, "SIM00002");

    // A non-loopback address is taken once --allow-remote is given, and loopback is then false.
    s = ParseServeArguments({"--scpi", "0.0.0.0:5025", "--allow-remote"}, &error);
    ASSERT_TRUE(s) << error;
    EXPECT_FALSE(s->scpi.loopback);
}

TEST(ServeArguments, RefusesWithAReasonNamingTheOption) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--scpi", "0.0.0.0:5025"}, "--allow-remote"},
        {{"--scpi", "192.0.2.1:5025"}, "--allow-remote"},
        {{"--scpi", "localhost:5025"}, "--scpi"},
        {{"--http", "0.0.0.0:8080"}, "--http 0.0.0.0:8080 reaches other machines; add --allow-remote"},
        {{"--http", "127.0.0.1:x"}, "--http"},
        {{"--mqtt", "http://broker"}, "--mqtt"},
        {{"--mqtt", "mqtt://b", "--mqtt-interval", "-1"}, "--mqtt-interval"},
        {{"--mqtt", "mqtt://b", "--mqtt-interval", "nan"}, "--mqtt-interval"},
        {{"--mqtt-interval", "5"}, "need --mqtt"},
        {{"--mqtt-credentials", "/x"}, "need --mqtt"},
        {{"--mqtt", "mqtt://b", "--mqtt-ca", "/x"}, "mqtts://"},
        {{"--scpi", "127.0.0.1:99999"}, "--scpi"},
        {{"--scpi"}, "--scpi"},
        {{"--name", ""}, "--name"},
        {{"--bogus"}, "--bogus"},
    };
    for (const auto& [args, named] : cases) {
        std::string error;
        EXPECT_FALSE(ParseServeArguments(args, &error)) << args[0];
        EXPECT_NE(error.find(named), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace kelvara::cli
