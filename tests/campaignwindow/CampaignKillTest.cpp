// A campaign run from the window, killed: every point the window had shown is in its session
// folder, in whole rows. The window runs in a child process (this suite's own program, one test
// chosen), on the console's device stack and the simulated board, and reports what it shows on
// its standard output; the test kills it with SIGKILL in the middle of a step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "ChildProcess.h"
#include "SimulatedBench.h"
#include "measure/CampaignPlan.h"
#include "measure/BenchSession.h"
#include "ui/campaign/CampaignPanel.h"

namespace kelvara::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kChildData = "KELVARA_CAMPAIGN_CHILD_DATA";

// Only as the child of the test below: runs a three-step campaign and prints what the panel shows.
TEST(CampaignWindowChild, RunsAPlanAndSaysWhatItShows) {
    const char* data = std::getenv(kChildData);
    if (data == nullptr) GTEST_SKIP() << "run by CampaignWindowKilled only";
    qputenv("XDG_DATA_HOME", data);
    evidence::SimulatedBench bench;
    std::string error;
    // Fast thermal blocks, so that the setpoints are reached in a moment.
    ASSERT_TRUE(bench.Open(11, [](TTesselDevice&) {}, &error, [](km7240sim::SimulatorOptions& o) {
        o.bench.regulatorTimeConstant = 0.3;
        o.bench.driftTimeConstant = 4;
    })) << error;
    // The window's way: the panel reaches the board through a bench session.
    measure::BenchSession session({}, [&bench] { return std::move(bench.device); });
    TTesselDevice& device = session.Device();
    ASSERT_TRUE(device.AfterConnect.WaitFor(15000)) << "the console never connected";
    for (const char* command : {"08 0", "08 1", "02 10 87ff"}) {
        const std::size_t count = bench.simulator->Commands().Size();
        ASSERT_TRUE(device.SendCommand(command));
        ASSERT_TRUE(bench.simulator->Commands().WaitFor(command, 10000, count));
    }

    CampaignPanel panel;
    panel.SetSession(&session);
    measure::CampaignPlan plan;
    // Each point waits one plan second of 200 ms: long enough for every progress line to be seen.
    panel.SetSecond(std::chrono::milliseconds(200));
    plan.points = 4;
    plan.settleSeconds = 1;
    plan.toleranceK = 2;
    plan.reachTimeoutSeconds = 300;
    plan.steps = {{30, 20}, {35, 20}, {40, 20}};
    panel.SetPlan(plan);
    panel.onRunFinished = [](const measure::SweepRun& run, const measure::RunResults&) {
        std::printf("shown run of %zu points\n", run.points.size());
        std::fflush(stdout);
    };
    QString shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (panel.lbCampaignProgress->text() == shown) return;
        shown = panel.lbCampaignProgress->text();
        std::printf("shown progress %s\n", shown.toStdString().c_str());
        std::fflush(stdout);
    });
    watch.start(5);
    ASSERT_TRUE(panel.Start()) << panel.lbCampaignProgress->text().toStdString();
    std::printf("folder %s\n", panel.Folder().c_str());
    std::fflush(stdout);
    QSignalSpy finished(&panel, &CampaignPanel::finished);
    finished.wait(600000);  // the parent kills it long before
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

TEST(CampaignWindowKilled, EveryPointItHadShownIsInItsSessionFolderInWholeRows) {
    char pattern[] = "/tmp/kelvara-campaign-kill-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path data = pattern;
    test::ChildProcess child;
    ASSERT_TRUE(child.Start({QCoreApplication::applicationFilePath().toStdString(),
                             "--gtest_filter=CampaignWindowChild.RunsAPlanAndSaysWhatItShows"},
                            {std::string(kChildData) + "=" + data.string()}));
    // Killed in step 2 with two of its points taken: a finished step and a step under way.
    ASSERT_TRUE(child.WaitForText(false, "step 2 of 3 (HOT 35 C, COLD 20 C): sweeping point 3 of 4", 120s)) << child.Out()
                                                                                                           << child.Err();
    child.Signal(SIGKILL);
    ASSERT_EQ(child.Wait(10s), 128 + SIGKILL);

    // What the window had shown: whole steps as runs, and the points before the one it was taking.
    std::set<std::pair<int, int>> shownPoints;
    int shownRuns = 0;
    fs::path folder;
    std::istringstream out(child.Out());
    const std::regex progress(R"(shown progress step (\d+) of \d+ .*sweeping point (\d+) of)");
    for (std::string line; std::getline(out, line);) {
        std::smatch m;
        if (line.rfind("folder ", 0) == 0) folder = line.substr(7);
        if (line.rfind("shown run of 4 points", 0) == 0) {
            ++shownRuns;
            for (int p = 1; p <= 4; ++p) shownPoints.insert({shownRuns, p});
        }
        if (std::regex_search(line, m, progress))
            for (int p = 1; p < std::stoi(m[2]); ++p) shownPoints.insert({std::stoi(m[1]), p});
    }
    ASSERT_EQ(shownRuns, 1) << child.Out();
    ASSERT_TRUE(shownPoints.count({2, 2})) << child.Out();
    ASSERT_EQ(folder.parent_path(), data / "kelvara" / "sessions") << child.Out();
    EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex(R"(\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)")))
        << folder;

    auto rows = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(!text.empty() && text.back() == '\n') << file << " ends in a cut row";
        std::vector<std::vector<std::string>> lines;
        std::istringstream split(text);
        for (std::string line; std::getline(split, line);) lines.push_back(Fields(line));
        for (const auto& row : lines) EXPECT_EQ(row.size(), lines.front().size()) << file;
        return lines;
    };
    std::set<std::pair<int, int>> written;
    for (const auto& row : rows(folder / "points.csv"))
        if (row[0] != "step") written.insert({std::stoi(row[0]), std::stoi(row[1])});
    for (const auto& p : shownPoints) EXPECT_TRUE(written.count(p)) << "step " << p.first << " point " << p.second;
    EXPECT_EQ(rows(folder / "results.csv").size(), 1u + shownRuns);
    const measure::PlanReading plan = measure::ReadPlanFile((folder / "plan.json").string());
    ASSERT_TRUE(plan.plan) << plan.error;
    EXPECT_EQ(plan.plan->steps.size(), 3u);

    std::error_code ec;
    fs::remove_all(data, ec);
}

}  // namespace
}  // namespace kelvara::ui
