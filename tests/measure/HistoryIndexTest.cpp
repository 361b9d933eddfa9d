// The module history: built from result folders on disk, which stay the truth.
#include "measure/HistoryIndex.h"

#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "../support/TempDir.h"
#include "measure/CsvFiles.h"

namespace kelvara::measure {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// One results.csv row with the real header's columns; the fields not given are empty.
std::string ResultsRow(const std::map<std::string, std::string>& values) {
    // Fields are placed by the header's names, so the row always has the header's field count.
    // Keys not in the header are dropped without notice.
    std::string row;
    const std::vector<std::string> header = CsvFields(ResultsCsvHeader());
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (i) row += ',';
        if (auto it = values.find(header[i]); it != values.end()) row += it->second;
    }
    return row;
}

// A result folder as the writers leave it: run.json and results.csv with one row per step.
void WriteRunFolder(const TempDir& dir, const std::string& name, const std::string& startUtc, const std::string& module,
                    const std::vector<std::map<std::string, std::string>>& steps, bool campaign = false) {
    // An empty module id is written as JSON null rather than "".
    nlohmann::json run = {{"start_utc", startUtc}, {"module", {{"id", module.empty() ? nlohmann::json() : nlohmann::json(module)}}}};
    // A plan object in run.json makes the index report the run as a campaign.
    if (campaign) run["plan"] = {{"steps", 2}};
    dir.Write(name + "/run.json", run.dump());
    std::string csv = ResultsCsvHeader() + "\n";
    for (const auto& step : steps) csv += ResultsRow(step) + "\n";
    dir.Write(name + "/results.csv", csv);
}

// Only the folder names are compared, so the tests do not depend on the temporary paths.
std::vector<std::string> Folders(const std::vector<HistoryRun>& runs) {
    std::vector<std::string> names;
    for (const HistoryRun& r : runs) names.push_back(fs::path(r.folder).filename().string());
    return names;
}

class HistoryIndexTest : public ::testing::Test {
protected:
    // One folder sits in the sessions folder, which Open scans itself. The two in results are seen
    // only through Add. The sweep's module id holds quotes and SQL text.
    void SetUp() override {
        WriteRunFolder(sessions, "2026-12-14_09-00-00", "2026-12-14T09:00:00Z", "TEG-A",
                       {{{"dT_K", "40"}, {"Rint_ohm", "2.5"}, {"u_Rint_ohm", "0.01"}, {"ZT", "0.7"}, {"flags", "unsettled"}}});
        WriteRunFolder(results, "campaign-fri", "2026-12-18T14:30:00Z", "TEG-A",
                       {{{"dT_K", "30"}, {"Rint_ohm", "2.4"}, {"flags", "unsettled"}},
                        {{"dT_K", "90"}, {"Rint_ohm", "2.9"}, {"u_Rint_ohm", "0.02"}, {"Pmax_W", "1.25"}, {"flags", "drift;unsettled"}},
                        {{"dT_K", "60"}, {"Rint_ohm", "2.7"}}},
                       true);
        WriteRunFolder(results, "sweep-wed", "2026-12-16T11:00:00Z", "O'Brien \"B\"; DROP TABLE runs;--",
                       {{{"dT_K", "50"}, {"S_V_per_K", "0.05"}}});
    }

    // The index file lives apart from both folder trees.
    bool OpenIndex() { return index.Open(data.path() / "history.sqlite", sessions.path()); }

    TempDir data, sessions, results;
    HistoryIndex index;
};

TEST_F(HistoryIndexTest, NewIndexFindsSessionsAndAddedFoldersNewestFirst) {
    ASSERT_TRUE(OpenIndex()) << index.Error();
    EXPECT_TRUE(index.Rebuilt());
    ASSERT_TRUE(index.Add(results.path() / "campaign-fri")) << index.Error();
    ASSERT_TRUE(index.Add(results.path() / "sweep-wed", "serve")) << index.Error();

    // Newest first by start time: the campaign (Dec 18), then the sweep (Dec 16), then the session
    // (Dec 14).
    const auto runs = index.Query({});
    ASSERT_EQ(Folders(runs), (std::vector<std::string>{"campaign-fri", "sweep-wed", "2026-12-14_09-00-00"}));
    // A campaign's figures are those of its hottest step; its dT range and flags cover every step.
    const HistoryRun& campaign = runs[0];
    // The step with dT 90 supplies R 2.9 ± 0.02 and Pmax 1.25. ZT was empty in that step, so it
    // stays absent even though no other step has it either.
    EXPECT_EQ(campaign.source, "campaign");
    EXPECT_EQ(campaign.steps, 3);
    EXPECT_EQ(campaign.dTMinK, 30);
    EXPECT_EQ(campaign.dTMaxK, 90);
    EXPECT_EQ(campaign.rOhm.value, 2.9);
    EXPECT_EQ(campaign.rOhm.u, 0.02);
    EXPECT_EQ(campaign.pmaxW.value, 1.25);
    EXPECT_FALSE(campaign.zt.value);
    EXPECT_EQ(campaign.flags, "drift;unsettled");
    // The source name passed to Add is kept. Session folders found by Open get "window".
    EXPECT_EQ(runs[1].source, "serve");
    EXPECT_EQ(runs[2].source, "window");
    EXPECT_EQ(runs[2].zt.value, 0.7);
}

TEST_F(HistoryIndexTest, RebuiltFromFoldersWhenMissingOrCorrupt) {
    {
        // The scope closes this index before its file is damaged below.
        HistoryIndex first;
        ASSERT_TRUE(first.Open(data.path() / "history.sqlite", sessions.path()));
        ASSERT_TRUE(first.Add(results.path() / "campaign-fri"));
        ASSERT_TRUE(first.Add(results.path() / "sweep-wed", "serve"));
    }
    EXPECT_TRUE(HistoryIndex().Query({}).empty());  // nothing open: an empty list, no crash
    for (const char* damage : {"remove", "garbage"}) {
        SCOPED_TRACE(damage);
        // Covers both a missing file and a file that is not a database. Either must end in a full
        // rebuild from the folders.
        if (std::string(damage) == "remove") fs::remove(data.path() / "history.sqlite");
        else data.Write("history.sqlite", std::string(4096, 'x'));
        HistoryIndex again;
        ASSERT_TRUE(again.Open(data.path() / "history.sqlite", sessions.path())) << again.Error();
        EXPECT_TRUE(again.Rebuilt());
        const auto runs = again.Query({});
        ASSERT_EQ(Folders(runs), (std::vector<std::string>{"campaign-fri", "sweep-wed", "2026-12-14_09-00-00"}));
        EXPECT_EQ(runs[1].source, "serve");  // the writer's name survives the rebuild
    }
}

TEST_F(HistoryIndexTest, RefreshPicksUpNewDropsDeletedAndListsCorrupt) {
    ASSERT_TRUE(OpenIndex());
    ASSERT_TRUE(index.Add(results.path() / "campaign-fri"));
    ASSERT_TRUE(index.Add(results.path() / "sweep-wed"));
    HistoryIndex reopened;
    ASSERT_TRUE(reopened.Open(data.path() / "history.sqlite", sessions.path()));
    // An intact index file is reused, not rebuilt.
    EXPECT_FALSE(reopened.Rebuilt());

    WriteRunFolder(sessions, "2026-12-19_08-00-00", "2026-12-19T08:00:00Z", "TEG-C", {{{"dT_K", "20"}}});
    fs::remove_all(results.path() / "sweep-wed");
    // The header stays, but the single row has 3 fields, so the folder becomes unreadable yet is
    // still listed.
    results.Write("campaign-fri/results.csv", ResultsCsvHeader() + "\n1,2,3\n");  // cut short
    ASSERT_TRUE(reopened.Refresh()) << reopened.Error();

    const auto runs = reopened.Query({});
    // The new session joins at the top and the deleted sweep disappears. The damaged campaign
    // keeps its place with a reason.
    ASSERT_EQ(Folders(runs), (std::vector<std::string>{"2026-12-19_08-00-00", "campaign-fri", "2026-12-14_09-00-00"}));
    EXPECT_NE(runs[1].unreadable.find("results.csv: line 2 has 3 fields"), std::string::npos) << runs[1].unreadable;
    EXPECT_EQ(runs[0].unreadable, "");
}

TEST_F(HistoryIndexTest, FolderThatDoesNotReadIsListedWithReason) {
    // Bad JSON, an empty run.json and a missing results.csv are each listed with a reason. A
    // folder with no steps reads cleanly.
    sessions.Write("2026-12-15_10-00-00/run.json", "{ not json");
    sessions.Write("2026-12-15_11-00-00/run.json", "");
    sessions.Write("2026-12-15_09-00-00/notes.txt", "no results.csv");
    WriteRunFolder(sessions, "2026-12-15_12-00-00", "2026-12-15T12:00:00Z", "", {});  // stopped before a step
    ASSERT_TRUE(OpenIndex());
    std::map<std::string, std::string> why;
    for (const HistoryRun& r : index.Query({})) why[fs::path(r.folder).filename().string()] = r.unreadable;
    EXPECT_NE(why["2026-12-15_10-00-00"].find("run.json: not JSON"), std::string::npos);
    EXPECT_NE(why["2026-12-15_11-00-00"].find("run.json: not JSON"), std::string::npos);
    EXPECT_NE(why["2026-12-15_09-00-00"].find("results.csv: cannot be read"), std::string::npos);
    EXPECT_EQ(why["2026-12-15_12-00-00"], "");
    // Add refuses a path that does not exist and explains why in Error().
    EXPECT_FALSE(index.Add(results.path() / "no-such-folder"));
    EXPECT_NE(index.Error().find("not a folder"), std::string::npos);
}

TEST_F(HistoryIndexTest, SessionFolderWithoutRunJsonIsDatedByItsName) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // This folder has no run.json, so its start time comes from its name. TZ is set to UTC so the
    // name's 07:08:09 maps to T07:08:09Z.
    sessions.Write("2026-12-10_07-08-09/results.csv", ResultsCsvHeader() + "\n" + ResultsRow({{"dT_K", "12.5"}}) + "\n");
    ASSERT_TRUE(OpenIndex());
    // The filter fields are module id, since date and until date. Only the until day is given
    // here.
    const auto runs = index.Query({"", "", "2026-12-10"});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].startUtc, "2026-12-10T07:08:09Z");
    EXPECT_EQ(runs[0].unreadable, "");
    EXPECT_EQ(runs[0].source, "window");
    EXPECT_EQ(runs[0].dTMaxK, 12.5);
}

TEST_F(HistoryIndexTest, FiltersByModuleAndDate) {
    ASSERT_TRUE(OpenIndex());
    ASSERT_TRUE(index.Add(results.path() / "campaign-fri"));
    ASSERT_TRUE(index.Add(results.path() / "sweep-wed"));
    const std::string quoted = "O'Brien \"B\"; DROP TABLE runs;--";
    struct Case {
        HistoryFilter filter;
        std::vector<std::string> folders;
    } cases[] = {
        {{"TEG-A", "", ""}, {"campaign-fri", "2026-12-14_09-00-00"}},
        {{quoted, "", ""}, {"sweep-wed"}},
        {{"O'Brien", "", ""}, {}},
        {{"", "2026-12-16", ""}, {"campaign-fri", "sweep-wed"}},
        {{"", "", "2026-12-16"}, {"sweep-wed", "2026-12-14_09-00-00"}},  // the until day is included
        {{"", "2026-12-15", "2026-12-17"}, {"sweep-wed"}},
        {{"TEG-A", "2026-12-15", "2026-12-17"}, {}},
    };
    // Since 2026-12-16 includes that day and the 18th. Until 2026-12-16 includes that day and the
    // 14th.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.moduleId + " " + c.filter.sinceDate + ".." + c.filter.untilDate);
        EXPECT_EQ(Folders(index.Query(c.filter)), c.folders);
    }
    EXPECT_EQ(index.Query({}).size(), 3u);  // the quoted id was data, not SQL
}

}  // namespace
}  // namespace kelvara::measure
