// How kelvara-cli ends against km7240-sim: whatever stops it (a hang-up, a reader that went away,
// a board that stops answering or goes away), the board is left with the load off and as it was
// found, or the program says plainly what may still be on; a board held by another program is
// said to be so at once; a run that was killed is warned about by the next program.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "SimulatorFixture.h"

namespace kelvara::test {
namespace {

bool IsLoadCommand(const std::string& c) { return c.rfind("06 ", 0) == 0; }

// The commands from the last load position a sweep sent onwards.
std::vector<std::string> TailFromLastLoad(const std::vector<std::string>& commands) {
    auto it = commands.end();
    while (it != commands.begin() && (*(it - 1) == "06 0 2 20 00" || !IsLoadCommand(*(it - 1)))) --it;
    return {it == commands.begin() ? it : it - 1, commands.end()};
}

std::vector<std::filesystem::path> Markers(const std::filesystem::path& stateHome) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(stateHome / "kelvara", ec))
        if (e.path().extension() == ".marker") found.push_back(e.path());
    return found;
}

TEST_F(CliAgainstSimulator, AHangUpStopsTheSweepAndABoardFoundInLocalControlIsHandedBack) {
    StartSimulator(Module{}, {"--local-control"});
    auto cli = Cli({"sweep", "--points", "10", "--settle", "3", "--out", (folder / "run").string()});
    ASSERT_TRUE(cli->WaitForText(true, "point 1: load", 30s)) << cli->Err();
    cli->Signal(SIGHUP);
    const std::optional<int> code = cli->Wait(30s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 1);
    EXPECT_NE(cli->Err().find("stopped by a signal after 1 of 10 points; load off"), std::string::npos) << cli->Err();
    const std::vector<std::string> commands = ReceivedCommands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(commands.end() - 2, commands.end()), (std::vector<std::string>{"06 0 2 20 00", "16 1"}));
    EXPECT_TRUE(Markers(folder / "state").empty()) << "the bench was put back: no marker is left";
}

TEST_F(CliAgainstSimulator, AReaderThatGoesAwayStopsTheCampaignAndTheBenchIsPutBack) {
    StartSimulator(Module{});
    const auto plan = folder / "plan.json";
    std::ofstream(plan) << R"({"version": 1, "points": 3, "settle_s": 0, "reach_timeout_s": 120,
        "steps": [{"hot_C": 60, "cold_C": 20}, {"hot_C": 70, "cold_C": 20}, {"hot_C": 80, "cold_C": 20}]})";
    auto cli = Cli({"campaign", plan.string(), "--out", (folder / "out").string()});
    // `| head -n1`: the first line read, the reader is gone.
    ASSERT_TRUE(cli->WaitForText(false, "step 1:", 120s)) << cli->Err();
    cli->CloseOutput();
    const std::optional<int> code = cli->Wait(120s);
    ASSERT_TRUE(code) << cli->Err();
    EXPECT_EQ(*code, 1) << "a killed program (SIGPIPE) ends 141 and puts nothing back";
    EXPECT_NE(cli->Err().find("stopped because standard output was closed"), std::string::npos) << cli->Err();
    const std::vector<std::string> commands = ReceivedCommands();
    ASSERT_GE(commands.size(), 3u);
    // The setpoints the board had before the campaign (the simulator's 100 and 20 C), after the load.
    EXPECT_EQ(std::vector<std::string>(commands.end() - 3, commands.end()),
              (std::vector<std::string>{"06 0 2 20 00", "30 0 , 100", "30 1 , 20"}));
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "30 0 , 80"), 0) << "the campaign went on";
}

TEST_F(CliAgainstSimulator, TheLoadIsSaidToBeOffOnlyWhenTheBoardConfirmedIt) {
    struct Case {
        const char* why;
        std::vector<std::string> controls;  // sent once the sweep's second point is under way
        const char* reconnectWait;
        bool replugWhenWaiting;
        std::string said;
        bool off;
    };
    const Case cases[] = {
        {"the board stops echoing", {"echo off"}, "2", false, "LOAD NOT SWITCHED OFF: the board did not confirm the load-off", false},
        {"the cable is pulled for good", {"unplug"}, "2", false, "LOAD NOT SWITCHED OFF: the link to the board is lost", false},
        {"the cable is back within the wait", {"unplug"}, "60", true, "; load off)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StartSimulator(Module{}, {"--entry-timeout", "500"});
        auto cli = Cli({"sweep", "--points", "10", "--settle", "2", "--reconnect-wait", c.reconnectWait, "--out",
                        (folder / "run").string()});
        ASSERT_TRUE(cli->WaitForText(true, "point 2: load", 60s)) << cli->Err();
        for (const std::string& line : c.controls) ASSERT_TRUE(Control(line)) << line << simulator->Out();
        if (c.replugWhenWaiting) {
            ASSERT_TRUE(cli->WaitForText(true, "waiting up to 60 s", 30s)) << cli->Err();
            ASSERT_TRUE(Control("replug")) << simulator->Out();
        }
        const std::optional<int> code = cli->Wait(60s);
        ASSERT_TRUE(code) << cli->Err();
        EXPECT_EQ(*code, 1) << "the sweep did not finish";
        EXPECT_NE(cli->Err().find(c.said), std::string::npos) << cli->Err();
        const std::vector<std::string> tail = TailFromLastLoad(ReceivedCommands());
        ASSERT_FALSE(tail.empty());
        if (c.off) {
            EXPECT_EQ(tail.back(), "06 0 2 20 00");
            EXPECT_TRUE(Markers(folder / "state").empty());
        } else {
            // The board's last load position is the one the message names.
            ASSERT_EQ(tail.front().rfind("06 0 2 00 ", 0), 0u) << tail.front();
            const int position = std::stoi(tail.front().substr(10), nullptr, 16);
            EXPECT_NE(cli->Err().find("the load may still be on, at position " + std::to_string(position)), std::string::npos)
                << cli->Err();
            EXPECT_EQ(std::count(tail.begin(), tail.end(), "06 0 2 20 00"), 0);
            EXPECT_EQ(Markers(folder / "state").size(), 1u) << "the next program is to warn";
        }
        simulator.reset();
        std::filesystem::remove_all(folder / "state");
    }
}

TEST_F(CliAgainstSimulator, ABoardInUseIsSaidAtOnceNamingItsHolder) {
    StartSimulator(Module{});
    auto sweep = Cli({"sweep", "--points", "10", "--settle", "3", "--out", (folder / "run").string()});
    ASSERT_TRUE(sweep->WaitForText(true, "point 1: load", 30s)) << sweep->Err();
    auto status = Cli({"status", "--timeout", "30"});
    // Far sooner than the 30 s it would wait for a board that is not there.
    const std::optional<int> code = status->Wait(10s);
    ASSERT_TRUE(code) << "still waiting: " << status->Err();
    EXPECT_EQ(*code, 1);
    EXPECT_NE(status->Err().find("is in use by kelvara-cli sweep (process"), std::string::npos) << status->Err();
    sweep->Signal(SIGINT);
    EXPECT_TRUE(sweep->Wait(30s));
}

TEST_F(CliAgainstSimulator, AProgramWaitingForTheBoardDoesNotTakeItFromARunningCampaignOnAReplug) {
    StartSimulator(Module{});
    const auto plan = folder / "plan.json";
    std::ofstream(plan) << R"({"version": 1, "points": 4, "settle_s": 1, "reach_timeout_s": 120,
        "steps": [{"hot_C": 60, "cold_C": 20}]})";
    auto campaign = Cli({"campaign", plan.string(), "--out", (folder / "out").string()});
    ASSERT_TRUE(campaign->WaitForText(true, "point 1 of 4", 120s)) << campaign->Err();
    ASSERT_TRUE(Control("unplug"));
    ASSERT_TRUE(campaign->WaitForText(true, "link lost, waiting for the board", 30s)) << campaign->Err();
    auto status = Cli({"status", "--timeout", "30"});
    ASSERT_TRUE(Control("replug"));
    // Whichever of the two reaches the board first, the second program goes away.
    const std::optional<int> code = status->Wait(40s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 1) << status->Out();
    EXPECT_NE(status->Err().find("is in use by kelvara-cli campaign (process"), std::string::npos) << status->Err();
    const std::optional<int> campaignCode = campaign->Wait(120s);
    ASSERT_TRUE(campaignCode);
    EXPECT_EQ(*campaignCode, 0) << campaign->Err();
    EXPECT_EQ(ReadCsv(folder / "out" / "points.csv").size(), 4u);
}

TEST_F(CliAgainstSimulator, AKilledSweepIsWarnedAboutByTheNextProgramWithTheRestore) {
    StartSimulator(Module{});
    auto sweep = Cli({"sweep", "--points", "10", "--settle", "3", "--out", (folder / "run").string()});
    ASSERT_TRUE(sweep->WaitForText(true, "point 1: load", 30s)) << sweep->Err();
    sweep->Signal(SIGKILL);
    ASSERT_TRUE(sweep->Wait(10s));
    // A killed opener leaves its exclusive flag on a pseudo-terminal (a USB tty is made anew on
    // its next open); the cable pulled and plugged in gives the simulator a fresh one, as a board has.
    ASSERT_TRUE(Control("unplug"));
    ASSERT_TRUE(Control("replug"));
    auto status = Cli({"status"});
    const std::optional<int> code = status->Wait(30s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << status->Err();
    for (const char* text : {"WARNING: the run of kelvara-cli sweep (process", "did not end cleanly",
                             "before that run: HOT setpoint 100 C, regulator running; COLD setpoint 20 C, regulator running; PC control",
                             "to put it back, send: \"06 0 2 20 00\""})
        EXPECT_NE(status->Err().find(text), std::string::npos) << text << "\n" << status->Err();
}

}  // namespace
}  // namespace kelvara::test
