// The pure rules behind the operator's state displays and questions: the searching message, and
// when closing or clearing asks first.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/AtSetpoint.h"
#include "ui/BoardPresence.h"
#include "ui/DiscardQuestion.h"

namespace {

using kelvara::ui::DiscardAction;
using kelvara::ui::DiscardQuestion;
using kelvara::ui::WorkInProgress;

// Each case gives the text that names the board and the full message expected. A name in single
// quotes is shown bare. Other text follows "the board". Empty text or an empty quoted name falls
// back to the plain message. A lone apostrophe is not taken as a quoted name and is kept as it
// stands.
TEST(SearchingText, NamesTheBoardAsTheOperatorKnowsIt) {
    struct Case {
        const char* boardText;
        const char* shown;
    };
    const Case cases[] = {
        {"'KM7240 A'", "Searching for KM7240 A\u2026"},
        {"with serial number 'SIM00001'", "Searching for the board with serial number 'SIM00001'\u2026"},
        {"at location 4113", "Searching for the board at location 4113\u2026"},
        {"", "Searching for the board\u2026"},
        {"''", "Searching for the board\u2026"},
        {"'", "Searching for the board '\u2026"},
    };
    // Streaming boardText into the failure message shows which case failed.
    for (const Case& c : cases) EXPECT_EQ(kelvara::ui::SearchingText(c.boardText), QString::fromUtf8(c.shown)) << c.boardText;
}

// The WorkInProgress fields are, in order: the recording file, whether a campaign runs, whether a
// sweep runs, and the count of runs not saved to a file. Empty work must give an empty string,
// meaning no question is asked.
TEST(DiscardQuestion, AsksOnlyWhenSomethingRunsOrIsNotOnDisk) {
    struct Case {
        DiscardAction action;
        WorkInProgress work;
        const char* mentions;   // nullptr: no question
    };
    // Close and Clear differ only for a recording. Campaigns and sweeps get a different reason for
    // each action. Unsaved runs are worded the same for both and use singular or plural by count.
    const Case cases[] = {
        {DiscardAction::Close, {}, nullptr},
        {DiscardAction::Clear, {}, nullptr},
        {DiscardAction::Close, {QStringLiteral("run.ztxt"), false, false, 0}, "A recording to run.ztxt is running"},
        // Clearing the chart does not touch the recording.
        {DiscardAction::Clear, {QStringLiteral("run.ztxt"), false, false, 0}, nullptr},
        {DiscardAction::Close, {{}, true, false, 0}, "A campaign is running: closing stops it"},
        {DiscardAction::Clear, {{}, true, false, 0}, "A campaign is running: its points leave the chart"},
        {DiscardAction::Close, {{}, false, true, 0}, "A sweep is running: closing stops it"},
        {DiscardAction::Clear, {{}, false, true, 0}, "A sweep is running: its points leave the chart"},
        {DiscardAction::Close, {{}, false, false, 1}, "1 run is not in a file"},
        {DiscardAction::Clear, {{}, false, false, 3}, "3 runs are not in a file"},
    };
    for (const Case& c : cases) {
        const QString q = DiscardQuestion(c.action, c.work);
        if (!c.mentions) {
            EXPECT_TRUE(q.isEmpty()) << q.toStdString();
            continue;
        }
        // Only a fragment is matched, so wording around the reason can change freely. The closing
        // question, however, must end the text and depends on the action.
        EXPECT_TRUE(q.contains(QString::fromUtf8(c.mentions))) << q.toStdString();
        EXPECT_TRUE(q.endsWith(c.action == DiscardAction::Close ? "Close Kelvara all the same?" : "Clear the chart all the same?"))
            << q.toStdString();
    }
    // Every reason at once, one a line.
    const QString all = DiscardQuestion(DiscardAction::Close, {QStringLiteral("a.ztxt"), true, true, 2});
    // With a recording, a campaign, a sweep and two unsaved runs, the question must contain
    // exactly five newline characters.
    EXPECT_EQ(all.count(u'\n'), 5) << all.toStdString();
}

// The hold starts at the first line that runs and is within 0.5 K of the setpoint, and it turns
// true 10 s later. In "settled", 50.2 at 0 s starts it, so 10 s gives true. 50.5 at 11 s stays
// true, so a difference of exactly 0.5 counts as inside. In the reset case, 50.6 at 6 s breaks the
// hold and 7 s restarts it, so 16 s (9 s held) is still false and 17 s is true.
TEST(AtSetpoint, WithinHalfAKelvinForTenSecondsWithoutABreak) {
    struct Line {
        double s;
        bool running;
        float t, setpoint;
        bool at;   // expected after this line
    };
    struct Case {
        const char* name;
        std::vector<Line> lines;
    };
    // A NaN temperature counts as outside. The line at 12 s restarts the hold, so 22 s gives true.
    const float nan = std::nanf("");
    const Case cases[] = {
        {"settled", {{0, true, 50.2f, 50, false}, {5, true, 49.6f, 50, false}, {10, true, 50.4f, 50, true}, {11, true, 50.5f, 50, true}}},
        {"a line outside starts the hold again",
         {{0, true, 50, 50, false}, {6, true, 50.6f, 50, false}, {7, true, 50, 50, false}, {16, true, 50, 50, false}, {17, true, 50, 50, true}}},
        {"passing through on the way up", {{0, true, 45, 50, false}, {2, true, 49.8f, 50, false}, {4, true, 52, 50, false}}},
        {"a new setpoint starts the hold again", {{0, true, 50, 50, false}, {10, true, 50, 50, true}, {11, true, 50.1f, 50.2f, false}, {21, true, 50.2f, 50.2f, true}}},
        {"a stopped regulator is never at its setpoint", {{0, false, 50, 50, false}, {20, false, 50, 50, false}, {21, true, 50, 50, false}}},
        {"stopping ends it at once", {{0, true, 50, 50, false}, {10, true, 50, 50, true}, {11, false, 50, 50, false}}},
        {"a NaN temperature breaks the stretch", {{0, true, 50, 50, false}, {9, true, nan, 50, false}, {12, true, 50, 50, false}, {22, true, 50, 50, true}}},
    };
    for (const Case& c : cases) {
        // A fresh rule per case keeps one case's hold from leaking into the next.
        kelvara::ui::AtSetpointRule rule;
        for (const Line& l : c.lines) {
            rule.Add(l.s, l.running, l.t, l.setpoint);
            EXPECT_EQ(rule.AtSetpoint(), l.at) << c.name << " at " << l.s << " s";
        }
    }
}

}  // namespace
