// The whole-file writer and the streaming line file never destroy what held the name before, never
// write through a symbolic link, and leave the new file whole or not at all.
#include "files/AtomicFile.h"
#include "files/DurableLineFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

void WriteFile(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

class FileFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelvara-atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    // Every name in the folder, hidden ones too, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
};

// What held the name before, and where it must be afterwards: the new content under the name,
// the old one under the first free numbered backup, earlier backups untouched.
struct KeepCase {
    const char* what;
    std::vector<std::string> before;  // files already there ("results.csv" holds "old")
    const char* backup;               // where "old" must be afterwards; "" for none
};

class AtomicWriteKeeps : public FileFolder, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(AtomicWriteKeeps, TheNewFileTakesTheNameAndTheOldOneTheFirstFreeBackup) {
    const KeepCase& c = GetParam();
    for (const std::string& name : c.before) WriteFile(dir_ / name, name == "results.csv" ? "old" : "kept " + name);

    const kelvara::AtomicWriteResult r = kelvara::WriteFileAtomically(dir_ / "results.csv", "new\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(ReadAll(dir_ / "results.csv"), "new\n");
    if (*c.backup) {
        EXPECT_EQ(r.backup, dir_ / c.backup);
        EXPECT_EQ(ReadAll(dir_ / c.backup), "old");
    } else {
        EXPECT_TRUE(r.backup.empty()) << r.backup;
    }
    for (const std::string& name : c.before) {
        if (name != "results.csv" && name[0] != '.') {
            EXPECT_EQ(ReadAll(dir_ / name), "kept " + name);
        }
    }
    // Nothing else: no temporary file left behind.
    std::vector<std::string> expected;
    for (const std::string& name : c.before)
        if (name[0] != '.') expected.push_back(name);
    if (std::find(expected.begin(), expected.end(), "results.csv") == expected.end()) expected.push_back("results.csv");
    if (*c.backup) expected.push_back(c.backup);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AtomicWriteKeeps,
    ::testing::Values(KeepCase{"new name", {}, ""}, KeepCase{"first backup", {"results.csv"}, "results.bak"},
                      KeepCase{"numbered after two", {"results.csv", "results.bak", "results.1.bak"}, "results.2.bak"},
                      KeepCase{"first gap", {"results.csv", "results.bak", "results.2.bak"}, "results.1.bak"},
                      // a temporary file of a write that was killed is replaced, not kept
                      KeepCase{"killed write left", {"results.csv", ".results.csv.part"}, "results.bak"}),
    [](const auto& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(FileFolder, ThreeWritesKeepBothEarlierOnes) {
    for (const char* text : {"one", "two", "three"}) ASSERT_TRUE(kelvara::WriteFileAtomically(dir_ / "plan.json", text).ok);
    EXPECT_EQ(ReadAll(dir_ / "plan.json"), "three");
    EXPECT_EQ(ReadAll(dir_ / "plan.bak"), "one");
    EXPECT_EQ(ReadAll(dir_ / "plan.1.bak"), "two");
}

// A link at the name is never written through: the file it points to stays as it was, the link
// itself is kept as the backup, and the new file is a plain file in the folder.
TEST_F(FileFolder, NeitherWriterFollowsALinkAtTheName) {
    fs::create_directory(dir_ / "elsewhere");
    const fs::path outside = dir_ / "elsewhere" / "precious.csv";
    WriteFile(outside, "precious");
    fs::create_symlink(outside, dir_ / "whole.csv");
    fs::create_symlink(outside, dir_ / "lines.csv");

    ASSERT_TRUE(kelvara::WriteFileAtomically(dir_ / "whole.csv", "new").ok);
    kelvara::DurableLineFile lines;
    ASSERT_TRUE(lines.Open((dir_ / "lines.csv").string(), "\n")) << lines.Error();
    ASSERT_TRUE(lines.WriteLine("row"));
    lines.Close();

    EXPECT_EQ(ReadAll(outside), "precious");
    for (const char* name : {"whole", "lines"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / (std::string(name) + ".csv"))));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / (std::string(name) + ".bak"))));
    }
    EXPECT_EQ(ReadAll(dir_ / "whole.csv"), "new");
    EXPECT_EQ(ReadAll(dir_ / "lines.csv"), "row\n");
}

struct RefusedCase {
    const char* what;
    void (*make)(const fs::path& target);
    const char* message;
};

class AtomicWriteRefuses : public FileFolder, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(AtomicWriteRefuses, WithTheReasonAndNothingChanged) {
    const RefusedCase& c = GetParam();
    const fs::path target = dir_ / "out" / "results.csv";
    fs::create_directory(dir_ / "out");
    c.make(target);
    auto names = [&] {
        std::vector<std::string> list;
        for (const auto& e : fs::directory_iterator(dir_ / "out")) list.push_back(e.path().filename().string());
        std::sort(list.begin(), list.end());
        return list;
    };
    const std::vector<std::string> namesBefore = names();

    const kelvara::AtomicWriteResult r = kelvara::WriteFileAtomically(target, "new");
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, HasSubstr(c.message));
    EXPECT_EQ(names(), namesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AtomicWriteRefuses,
    ::testing::Values(RefusedCase{"folder", [](const fs::path& t) { fs::create_directory(t); }, "is a folder"},
                      RefusedCase{"pipe", [](const fs::path& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); },
                                  "is a device or pipe"}),
    [](const auto& info) { return std::string(info.param.what); });

// A move the file system refuses, whether of the earlier file or of the new one onto its name:
// the earlier file is where it was, under its own name, and no temporary file is left.
TEST_F(FileFolder, AMoveThatFailsLeavesTheEarlierFileUnderItsName) {
    const kelvara::MoveCalls real = kelvara::SystemMoveCalls();
    for (const bool newOneFails : {false, true}) {
        SCOPED_TRACE(newOneFails ? "the new file's move" : "the earlier file's move");
        WriteFile(dir_ / "plan.json", "old");
        kelvara::MoveCalls calls = real;
        calls.renameNoReplace = [&](const fs::path& from, const fs::path& to) {
            const bool isNew = from.filename().string()[0] == '.';
            return isNew == newOneFails ? EIO : real.renameNoReplace(from, to);
        };
        const kelvara::AtomicWriteResult r = kelvara::WriteFileAtomically(dir_ / "plan.json", "new", calls);
        EXPECT_FALSE(r.ok);
        EXPECT_THAT(r.error, HasSubstr("Input/output error"));
        EXPECT_EQ(ReadAll(dir_ / "plan.json"), "old");
        EXPECT_EQ(Names(), std::vector<std::string>{"plan.json"});
    }
}

TEST_F(FileFolder, ACopyIsTheSourcesBytesAndRefusesWhatIsNoFile) {
    const std::string bytes = std::string("a,b\r\n\0x\n", 8) + std::string(200000, 'z');
    WriteFile(dir_ / "points.csv", bytes);
    ASSERT_TRUE(kelvara::CopyFileAtomically(dir_ / "points.csv", dir_ / "copy.csv").ok);
    EXPECT_EQ(ReadAll(dir_ / "copy.csv"), bytes);

    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    const kelvara::AtomicWriteResult fromPipe = kelvara::CopyFileAtomically(dir_ / "pipe", dir_ / "copy.csv");
    EXPECT_FALSE(fromPipe.ok);
    EXPECT_THAT(fromPipe.error, HasSubstr("not a regular file"));
    EXPECT_EQ(ReadAll(dir_ / "copy.csv"), bytes);
}

}  // namespace
