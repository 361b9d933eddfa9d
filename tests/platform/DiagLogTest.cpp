#include "platform/DiagLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kelvara::DiagLog;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

class DiagLogFolder : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kelvara-diag-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        DiagLog::SetDirectory(dir_.string());
    }
    void TearDown() override {
        DiagLog::SetDirectory({});
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(DiagLogFolder, ClearStartsANewFileAndKeepsThePreviousRunAsBackup) {
    DiagLog::Send("previous run");
    DiagLog::SendKind(27, "thread started");
    const fs::path file = DiagLog::FilePath();
    ASSERT_EQ(file.parent_path(), dir_);
    ASSERT_NE(ReadAll(file).find("previous run"), std::string::npos);

    DiagLog::Clear();
    DiagLog::SendValue("this run", 42LL);

    const std::string current = ReadAll(file);
    EXPECT_EQ(current.find("previous run"), std::string::npos);
    EXPECT_NE(current.find("this run = 42"), std::string::npos);

    const std::string backup = ReadAll(dir_ / "kelvara.log.bak");
    EXPECT_NE(backup.find("previous run"), std::string::npos);
    EXPECT_NE(backup.find("kind 27: thread started"), std::string::npos);
}

TEST_F(DiagLogFolder, ObserverSeesEveryMessageWithItsKindAndValue) {
    std::vector<kelvara::DiagMessage> seen;
    DiagLog::SetObserver([&](const kelvara::DiagMessage& m) { seen.push_back(m); });
    DiagLog::Send("plain");
    DiagLog::SendValue("flag", true);
    DiagLog::SendKind(45, "link monitor stopped");
    DiagLog::SetObserver(nullptr);
    DiagLog::Send("not seen");

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "plain");
    EXPECT_FALSE(seen[0].hasValue);
    EXPECT_EQ(seen[1].value, "True");
    EXPECT_TRUE(seen[1].hasValue);
    EXPECT_EQ(seen[2].kind, 45);
}

}  // namespace
