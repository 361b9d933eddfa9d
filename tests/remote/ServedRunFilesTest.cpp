// The folder of a remotely started run that never ran: taken back whole, but never with anything
// that was not put there by the opening itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../support/TempDir.h"
#include "remote/ServedRunFiles.h"

namespace kelvara::remote {
namespace {

namespace fs = std::filesystem;

TEST(ServedRunFiles, ARefusedRunTakesItsFolderBackUnlessSomethingElseIsInIt) {
    measure::CampaignPlan plan;
    plan.steps.push_back({60, 20});
    struct Case {
        const char* what;
        bool campaign;
        bool foreignFile;
    };
    // Three cases: a sweep, a campaign that also writes plan.json, and a sweep whose folder gains
    // a file that Open did not write.
    for (const Case c : {Case{"sweep", false, false}, Case{"campaign", true, false}, Case{"sweep, a file appeared", false, true}}) {
        SCOPED_TRACE(c.what);
        test::TempDir root;
        std::string error;
        // A null plan opens a plain sweep, so plan.json must exist only when the campaign case
        // passes the one-step plan.
        auto files = ServedRunFiles::Open({root.path(), "kelvara test"}, measure::BoardIdentity{}, c.campaign ? &plan : nullptr, &error);
        ASSERT_TRUE(files) << error;
        const fs::path folder = files->Folder();
        ASSERT_TRUE(fs::exists(folder / "run.json"));
        EXPECT_EQ(fs::exists(folder / "plan.json"), c.campaign);
        // notes.txt is written after Open, so Discard has to treat it as foreign and keep it.
        if (c.foreignFile) std::ofstream(folder / "notes.txt") << "kept\n";

        files->Discard();

        EXPECT_TRUE(fs::is_directory(root.path())) << "the sessions root itself must stay";
        // With a foreign file the folder stays and keeps that file, yet Open's run.json is still
        // removed; otherwise the folder goes whole.
        if (c.foreignFile) {
            EXPECT_TRUE(fs::exists(folder / "notes.txt"));
            EXPECT_FALSE(fs::exists(folder / "run.json"));
        } else {
            EXPECT_FALSE(fs::exists(folder)) << "left behind: " << folder;
        }
    }
}

}  // namespace
}  // namespace kelvara::remote
