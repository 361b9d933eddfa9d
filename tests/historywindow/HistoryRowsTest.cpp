// The History window's table as the operator reads it: which runs pass the filter, in which
// order, and what a cell says when a folder holds no such figure.
#include "ui/history/HistoryRows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvara::ui {
namespace {

using measure::HistoryRun;

// Only folder, start and module vary; source and step count are fixed so the rows differ only in
// what the filter and the sort look at.
HistoryRun MakeRun(const std::string& folder, const std::string& startUtc, const std::string& module) {
    HistoryRun run;
    run.folder = folder;
    run.startUtc = startUtc;
    run.moduleId = module;
    run.source = "sweep";
    run.steps = 1;
    return run;
}

// Reducing rows to folders lets one equality check both which runs passed and their order.
std::vector<std::string> Folders(const std::vector<HistoryRow>& rows) {
    std::vector<std::string> folders;
    for (const HistoryRow& row : rows) folders.push_back(row.folder);
    return folders;
}

// The runs include modules sharing a prefix, two identical starts, a start one second before
// midnight and one with no start at all, so each filter and ordering rule has a case to catch it.
const std::vector<HistoryRun> kRuns = {
    MakeRun("/d/mon", "2026-12-14T09:00:00Z", "TEG-A"),
    MakeRun("/d/fri-late", "2026-12-18T23:59:59Z", "TEG-A"),
    MakeRun("/d/wed", "2026-12-16T11:00:00Z", "TEG-A2"),
    MakeRun("/d/fri-b", "2026-12-18T08:00:00Z", "TEG-B"),
    MakeRun("/d/fri-a", "2026-12-18T08:00:00Z", "TEG-B"),   // same start: ordered by folder
    MakeRun("/d/undated", "", "TEG-A"),
};

TEST(HistoryRows, FilterByModuleAndInclusiveDatesNewestFirst) {
    // A filter is module, since and until, an empty string meaning no bound. Expected lists are
    // newest first, equal starts in ascending folder order, and the undated run last. The undated
    // run passes only when neither date bound is set.
    struct Case {
        const char* what;
        HistoryRowFilter filter;
        std::vector<std::string> folders;
    } cases[] = {
        {"everything", {}, {"/d/fri-late", "/d/fri-a", "/d/fri-b", "/d/wed", "/d/mon", "/d/undated"}},
        {"module is exact, not a prefix", {"TEG-A", "", ""}, {"/d/fri-late", "/d/mon", "/d/undated"}},
        {"since is inclusive", {"", "2026-12-16", ""}, {"/d/fri-late", "/d/fri-a", "/d/fri-b", "/d/wed"}},
        {"until takes the whole day", {"", "", "2026-12-18"}, {"/d/fri-late", "/d/fri-a", "/d/fri-b", "/d/wed", "/d/mon"}},
        {"one day", {"", "2026-12-16", "2026-12-16"}, {"/d/wed"}},
        {"module and dates", {"TEG-A", "2026-12-15", "2026-12-31"}, {"/d/fri-late"}},
        {"nothing passes", {"TEG-C", "", ""}, {}},
        {"until before since", {"", "2026-12-18", "2026-12-14"}, {}},
    };
    // The case name goes into the failure message, so a mismatch names the rule it broke.
    for (const Case& c : cases) EXPECT_EQ(Folders(HistoryRows(kRuns, c.filter)), c.folders) << c.what;
}

TEST(HistoryRows, CellsShowFiguresWithUncertaintyAndADashForWhatIsAbsent) {
    // An empty module id shows as a dash in the module column.
    HistoryRun run = MakeRun("/d/camp", "2026-12-18T14:30:00Z", "");
    run.source = "campaign";
    run.steps = 3;
    run.dTMinK = 30;
    run.dTMaxK = 90;
    run.rOhm = {2.9, 0.02};             // with its uncertainty
    run.sVPerK = {0.0512345, std::nullopt};  // without
    run.kWPerK = {};                    // absent
    run.zt = {NAN, 0.1};                // not a number: absent too, its uncertainty alone says nothing
    // An infinite uncertainty is dropped like a missing one, leaving just "1.25".
    run.pmaxW = {1.25, INFINITY};
    run.flags = "drift;unsettled";
    const auto rows = HistoryRows({run}, {});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].readable);
    // The start shows its date and minutes, without seconds or the zone letter. A dT range with
    // differing ends is joined by an ellipsis, and 0.0512345 is rounded to 0.05123.
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"2026-12-18 14:30", "\u2014", "campaign", "3", "30 \u2026 90",
                                                       "2.9 \u00B1 0.02", "0.05123", "\u2014", "\u2014", "1.25",
                                                       "drift;unsettled"}));
    // One cell per header column, so the table can fill cells by index.
    EXPECT_EQ(rows[0].cells.size(), HistoryHeader().size());

    // A sweep's dT is one value; a decimal comma where the operator chose one.
    run.dTMinK = run.dTMaxK = 74.8;
    // With equal ends dT is a single value. The separator passed as third argument replaces the
    // point in every figure, uncertainty included.
    EXPECT_EQ(HistoryRows({run}, {}, ',')[0].cells[4], "74,8");
    EXPECT_EQ(HistoryRows({run}, {}, ',')[0].cells[5], "2,9 \u00B1 0,02");
    // Clearing only the lower end of dT is enough to turn the whole cell into a dash.
    run.dTMinK.reset();
    EXPECT_EQ(HistoryRows({run}, {})[0].cells[4], "\u2014");
}

TEST(HistoryRows, UnreadableFolderIsListedWithItsReasonAndNoFigures) {
    // An unreadable run is sorted by its start like any other, so the broken folder from the later
    // day comes first.
    HistoryRun bad = MakeRun("/d/broken", "2026-12-15T10:00:00Z", "TEG-A");
    bad.unreadable = "/d/broken/results.csv: line 3 has 4 fields";
    bad.rOhm = {1.0, 0.1};  // whatever a half-read left behind is not shown
    const auto rows = HistoryRows({bad, MakeRun("/d/mon", "2026-12-14T09:00:00Z", "TEG-A")}, {});
    ASSERT_EQ(Folders(rows), (std::vector<std::string>{"/d/broken", "/d/mon"}));
    EXPECT_FALSE(rows[0].readable);
    EXPECT_EQ(rows[0].cells.size(), HistoryHeader().size());
    // Its figure cells show dashes even where values were set.
    EXPECT_EQ(rows[0].cells[5], "\u2014");
    // The reason takes the last column, in the place of the flags.
    EXPECT_EQ(rows[0].cells.back(), "unreadable: " + bad.unreadable);
    EXPECT_NE(rows[0].tooltip.find("/d/broken"), std::string::npos);
}

TEST(HistoryRows, ModulesAndOverlayCaptions) {
    // Each non-empty module id appears once; a run without a module adds no entry.
    EXPECT_EQ(HistoryModules(kRuns), (std::vector<std::string>{"TEG-A", "TEG-A2", "TEG-B"}));
    EXPECT_TRUE(HistoryModules({MakeRun("/d/x", "2026-12-14T09:00:00Z", "")}).empty());

    struct Case {
        std::string start, module, caption;
    } cases[] = {
        {"2026-12-14T09:00:00Z", "TEG-A", "2026-12-14 TEG-A"},
        {"2026-12-18T23:59:59Z", "", "2026-12-18 no module id"},
        {"", "TEG-B", "undated TEG-B"},
    };
    // The caption is the date part of the start and the module, with fixed words standing in for a
    // missing start or a missing module.
    for (const Case& c : cases) EXPECT_EQ(OverlayCaption(MakeRun("/d/x", c.start, c.module)), c.caption) << c.start;
}

}  // namespace
}  // namespace kelvara::ui
