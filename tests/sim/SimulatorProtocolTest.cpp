// The simulator over its pseudo-terminal, talked to the way the console talks: prompt, echo,
// answers, telemetry, and the log of what it received.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SimulatorFixture.h"
#include "TelemetryLine.h"

namespace km7240sim {
namespace {

constexpr int kLong = 5000;  // generous: the machine may be busy

std::vector<std::string> TelemetryLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while ((pos = bytes.find("\r\n{ ", pos)) != std::string::npos) {
        const std::size_t end = bytes.find(" };", pos);
        if (end == std::string::npos) break;
        lines.push_back(bytes.substr(pos, end + 3 - pos));
        pos = end;
    }
    return lines;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line.substr(4, line.size() - 7));
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

TEST_F(SimulatorTest, StartUpSequenceIsAnsweredAndLoggedInOrder) {
    SimulatorOptions options = Options();
    const std::string logFile = directory_ + "/commands.log";
    Start(options);
    std::string error;
    ASSERT_TRUE(simulator_->Commands().OpenFile(logFile, &error)) << error;

    EXPECT_EQ(client_->Command("16", kLong), "<16 0");
    EXPECT_EQ(client_->Command("08 0", kLong), "<08 0-20.0 250.0 60;");
    EXPECT_EQ(client_->Command("08 1", kLong), "<08 1-5.0 80.0 30;");
    EXPECT_EQ(client_->Command("19", kLong), "<19 01");
    EXPECT_EQ(client_->Command("41", kLong), "<41 0.324637711 0.311627895;");
    EXPECT_EQ(client_->Command("40", kLong), "<40 12.5 11.8;");
    EXPECT_EQ(client_->Handshake("02 10 87ff", kLong), "");
    EXPECT_EQ(client_->Command("nonsense", kLong), "<ERROR-08");

    const std::vector<std::string> expected = {"16", "08 0", "08 1", "19", "41", "40", "02 10 87ff", "nonsense"};
    ASSERT_TRUE(simulator_->Commands().WaitForCount(expected.size(), kLong));
    EXPECT_EQ(simulator_->Commands().Texts(), expected);
    const std::vector<CommandRecord> records = simulator_->Commands().Records();
    for (std::size_t i = 1; i < records.size(); ++i) EXPECT_LE(records[i - 1].time, records[i].time);

    std::ifstream in(logFile);
    std::string line;
    std::vector<std::string> logged;
    while (std::getline(in, line)) {
        // "<UTC time> TAB <seconds> TAB <command>"
        const std::size_t first = line.find('\t'), second = line.find('\t', first + 1);
        ASSERT_NE(second, std::string::npos) << line;
        EXPECT_EQ(line.substr(0, first).size(), 24u) << line;  // 2026-12-17T03:04:05.678Z
        logged.push_back(line.substr(second + 1));
    }
    EXPECT_EQ(logged, expected);
}

TEST_F(SimulatorTest, TelemetryFollowsPeriodAndMaskAndNeverSplitsAnEcho) {
    Start();
    // The shortest period: a line every 10 ms, so lines are due all through the commands below.
    ASSERT_EQ(client_->Handshake("02 1 87ff", kLong), "");
    ASSERT_TRUE(client_->ReadUntil(" };", kLong));
    for (int i = 0; i < 20; ++i) {
        // Handshake() insists that each echo is the very next byte after the character.
        ASSERT_EQ(client_->Handshake(i % 2 ? "30 0 , 100.5" : "06 0 2 00 7F", kLong), "") << i;
    }
    // The setpoint and load show up in the lines.
    ASSERT_EQ(client_->Handshake("02 10 87ff", kLong), "");
    client_->Take();
    ASSERT_TRUE(client_->ReadUntilCount(" };", 6, kLong));
    std::vector<std::string> lines = TelemetryLines(client_->Take());
    lines.erase(lines.begin());  // may still be one of period 1
    const std::vector<std::string> fields = SplitTabs(lines.back());
    ASSERT_EQ(fields.size(), 16u) << lines.back();
    EXPECT_EQ(fields[12], "100.50");
    EXPECT_EQ(fields[14], "87FF");
    EXPECT_EQ(fields[15], "5");  // PC mode, load on
    // Time is the board's millisecond clock; period 10 means 100 ms (a late line may shorten
    // the gap to the next, so only the order of magnitude is checked).
    const long first = std::stol(SplitTabs(lines.front())[0]), last = std::stol(fields[0]);
    EXPECT_GE((last - first) / static_cast<long>(lines.size() - 1), 50);

    // A smaller mask gives fewer fields; mask 0 stops the lines.
    ASSERT_EQ(client_->Handshake("02 10 0401", kLong), "");
    client_->Take();
    ASSERT_TRUE(client_->ReadUntilCount(" };", 3, kLong));
    const std::vector<std::string> small = TelemetryLines(client_->Take());
    ASSERT_GE(small.size(), 2u);
    EXPECT_EQ(SplitTabs(small.back()).size(), static_cast<std::size_t>(TelemetryFieldCount(0x0401)));

    ASSERT_EQ(client_->Handshake("02 10 0", kLong), "");
    client_->Collect(150);  // a line already under way may still arrive
    client_->Take();
    client_->Collect(400);
    EXPECT_EQ(client_->Received().find('{'), std::string::npos) << client_->Received();
}

TEST_F(SimulatorTest, SetpointApproachShowsInTelemetry) {
    SimulatorOptions options = Options();
    options.bench.regulatorTimeConstant = 0.2;  // quick, so the test need not wait seconds
    Start(options);
    ASSERT_EQ(client_->Handshake("30 0 , 60", kLong), "");
    ASSERT_EQ(client_->Handshake("30 0 1", kLong), "");
    ASSERT_EQ(client_->Handshake("02 5 87ff", kLong), "");
    // Wait for a line showing the HOT side settled at 60 with its regulator running.
    bool settled = false;
    for (int i = 0; i < 200 && !settled; ++i) {
        ASSERT_TRUE(client_->ReadUntil(" };", kLong));
        const std::vector<std::string> lines = TelemetryLines(client_->Take());
        if (lines.empty()) continue;
        const std::vector<std::string> f = SplitTabs(lines.back());
        ASSERT_EQ(f.size(), 16u);
        settled = std::stod(f[1]) > 59.5 && f[10] == "3";
    }
    EXPECT_TRUE(settled);
    EXPECT_NEAR(simulator_->Board().bench.Temperature(kHot), 60, 0.5);
}

TEST_F(SimulatorTest, OverlongCommandIsRefusedAndTheBoardCarriesOn) {
    Start();
    client_->Write("\r");
    ASSERT_TRUE(client_->ReadUntil(">", kLong));
    client_->Write(std::string(40, '1') + "\r");
    ASSERT_TRUE(client_->ReadUntil("<ERROR-01\r\n", kLong)) << client_->Received();
    client_->Take();
    EXPECT_EQ(client_->Command("16", kLong), "<16 0");
    EXPECT_EQ(simulator_->Commands().Texts(), std::vector<std::string>{"16"});
}

TEST_F(SimulatorTest, AbandonedEntryTimesOut) {
    SimulatorOptions options = Options();
    options.entryTimeoutMs = 200;
    Start(options);
    client_->Write("\r");
    ASSERT_TRUE(client_->ReadUntil(">", kLong));
    client_->Write("1");
    ASSERT_TRUE(client_->ReadUntil("<ERROR-02\r\n", kLong)) << client_->Received();
    client_->Take();
    EXPECT_EQ(client_->Command("19", kLong), "<19 01");
}

}  // namespace
}  // namespace km7240sim
