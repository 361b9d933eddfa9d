// The broker's address, the credentials file and the results queue on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TempDir.h"
#include "remote/MqttSettings.h"
#include "remote/ResultsQueue.h"

using namespace kelvara::remote;

TEST(BrokerUrl, AddressesAndRefusals) {
    struct Good {
        const char* url;
        bool tls;
        const char* host;
        int port;
    };
    const Good good[] = {
        {"mqtt://broker.lab", false, "broker.lab", 1883},
        {"mqtt://127.0.0.1:18830", false, "127.0.0.1", 18830},
        {"mqtts://broker.lab", true, "broker.lab", 8883},
        {"mqtts://broker.lab:8884/", true, "broker.lab", 8884},
        {"mqtt://[::1]:1884", false, "::1", 1884},
        {"mqtt://[::1]", false, "::1", 1883},
    };
    for (const auto& g : good) {
        std::string error;
        const auto a = ParseBrokerUrl(g.url, &error);
        ASSERT_TRUE(a) << g.url << ": " << error;
        EXPECT_EQ(a->tls, g.tls) << g.url;
        EXPECT_EQ(a->host, g.host) << g.url;
        EXPECT_EQ(a->port, g.port) << g.url;
    }
    // Each bad URL is paired with words its error message must contain, so the message points at
    // the problem. For example, user:pw@ in the URL points to the --mqtt-credentials option.
    const std::pair<const char*, const char*> bad[] = {
        {"tcp://broker", "mqtt://"},
        {"broker:1883", "mqtt://"},
        {"mqtt://user:pw@broker", "--mqtt-credentials"},
        {"mqtt://", "no host"},
        {"mqtt://:1883", "no host"},
        {"mqtt://broker:", "empty port"},
        {"mqtt://broker:0", "1 to 65535"},
        {"mqtt://broker:65536", "1 to 65535"},
        {"mqtt://broker:12x", "1 to 65535"},
        {"mqtt://broker/topic", "no path"},
        {"mqtt://[::1", "unclosed"},
        {"mqtt://[::1]x", "after its address"},
    };
    for (const auto& [url, words] : bad) {
        std::string error;
        // The result tests as false on refusal, and error is filled in.
        EXPECT_FALSE(ParseBrokerUrl(url, &error)) << url;
        EXPECT_NE(error.find(words), std::string::npos) << url << ": " << error;
    }
}

TEST(CredentialsFile, OnlyAFileNoOneElseMayRead) {
    kelvara::test::TempDir dir;
    const auto path = dir.path() / "broker";
    // The password keeps everything after the first '=', including a second '=' and the space,
    // giving "p=ss word".
    dir.Write("broker", "username=bench\npassword=p=ss word\n");
    ::chmod(path.c_str(), 0600);
    std::string error;
    const auto credentials = ReadCredentialsFile(path.string(), &error);
    ASSERT_TRUE(credentials) << error;
    EXPECT_EQ(credentials->username, "bench");
    EXPECT_EQ(credentials->password, "p=ss word");

    ::chmod(path.c_str(), 0640);
    EXPECT_FALSE(ReadCredentialsFile(path.string(), &error));
    EXPECT_NE(error.find("0640"), std::string::npos) << error;
    EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;

    // A 0600 file lacking a username= line is refused, and the message names the missing key.
    dir.Write("nouser", "password=x\n");
    ::chmod((dir.path() / "nouser").c_str(), 0600);
    EXPECT_FALSE(ReadCredentialsFile((dir.path() / "nouser").string(), &error));
    EXPECT_NE(error.find("username="), std::string::npos) << error;

    // The link points at a file that is 0600 again, yet reading through the link is refused.
    std::filesystem::create_symlink(path, dir.path() / "link");
    ::chmod(path.c_str(), 0600);
    EXPECT_FALSE(ReadCredentialsFile((dir.path() / "link").string(), &error));
    EXPECT_FALSE(ReadCredentialsFile((dir.path() / "missing").string(), &error));
    // The error for an absent file contains its path.
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(MqttTopicsFor, UnderKelvaraAndTheName) {
    // Every topic is "kelvara/<name>/<kind>" for the name given.
    const MqttTopics t = TopicsFor("SIM00001");
    EXPECT_EQ(t.status, "kelvara/SIM00001/status");
    EXPECT_EQ(t.telemetry, "kelvara/SIM00001/telemetry");
    EXPECT_EQ(t.results, "kelvara/SIM00001/results");
    EXPECT_EQ(t.campaign, "kelvara/SIM00001/campaign");
}

TEST(ResultsQueue, KeepsRowsInOrderAcrossARestartUntilRemoved) {
    kelvara::test::TempDir dir;
    std::vector<std::uint64_t> ids;
    {
        // The inner scope destroys this queue before the directory is reopened, which stands for a
        // restart.
        ResultsQueue queue(dir.path());
        for (const char* row : {"{\"step\":1}", "{\"step\":2}", "{\"step\":3}"}) ASSERT_TRUE(queue.Add(row)) << queue.Error();
        for (const auto& e : queue.Pending()) ids.push_back(e.id);
        ASSERT_EQ(ids.size(), 3u);
        // The first row is removed, so only steps 2 and 3 should survive the reopen.
        queue.Remove(ids[0]);
    }
    // A crash between writing and renaming leaves a temporary file: never offered as a row.
    dir.Write("0000000000000009.json.tmp", "{\"step\":");
    // Pending lists rows in id order and skips the .json.tmp file.
    ResultsQueue reopened(dir.path());
    auto pending = reopened.Pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].payload, "{\"step\":2}");
    EXPECT_EQ(pending[1].payload, "{\"step\":3}");
    // A new row after the restart goes after the old ones, never under a used number.
    ASSERT_TRUE(reopened.Add("{\"step\":4}"));
    pending = reopened.Pending();
    ASSERT_EQ(pending.size(), 3u);
    // The new id is greater than the largest id before the restart, even though the rows now on
    // disk still include that one. Ids are never reused.
    EXPECT_GT(pending[2].id, ids[2]);
    EXPECT_EQ(pending[2].payload, "{\"step\":4}");

    // Constructing on a directory that does not exist does not fail by itself. The failure shows
    // up on Add, whose Error text names the path.
    ResultsQueue gone(dir.path() / "missing");
    EXPECT_FALSE(gone.Add("{}"));
    EXPECT_NE(gone.Error().find("missing"), std::string::npos);
}
