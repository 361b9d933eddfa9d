/*
 * Tests the virtual-port registry. An entry is key=value text, stored as one "<name>.port" file in
 * a ports directory that is created with mode 0700 when needed. Listing returns the parsable .port
 * files sorted by file name. Registering replaces a file in one step and refuses unusable names
 * and values. The readers skip a folder or file that another user owns or can write, or that is a
 * link or not a regular file, and they log the reason once to DiagLog. The directory comes from an
 * explicit argument, then KELVARA_PORTS_DIR, then XDG_RUNTIME_DIR, then a per-user folder under
 * /tmp.
 */
#include "platform/VirtualPorts.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "platform/DiagLog.h"

namespace kelvara::test {
namespace {

TEST(VirtualPortsTest, TextFormRoundTrips) {
    VirtualPortEntry entry;
    entry.description = "KM7240 A";
    entry.serial = "SIM00001";
    entry.location = 4113;
    entry.path = "/dev/pts/7";
    const std::string text = FormatVirtualPort(entry);
    // Keys are written one per line in a fixed order, description, serial, location, path, with
    // the location in decimal.
    EXPECT_EQ(text, "description=KM7240 A\nserial=SIM00001\nlocation=4113\npath=/dev/pts/7\n");
    const auto parsed = ParseVirtualPort(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->description, "KM7240 A");
    EXPECT_EQ(parsed->serial, "SIM00001");
    EXPECT_EQ(parsed->location, 4113u);
    EXPECT_EQ(parsed->path, "/dev/pts/7");
}

TEST(VirtualPortsTest, ParsingAcceptsAndRejects) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t location;
        const char* description;
    };
    // Path is the only required key. CRLF line endings are accepted, locations may be hexadecimal,
    // blank lines and unknown keys are ignored, and a value may itself contain '='. A location
    // that is not a clean non-negative 32-bit number, a line with no '=', an empty path or empty
    // text all reject the whole entry.
    const Case cases[] = {
        {"path=/dev/pts/1\n", true, 0, ""},
        {"description=KM7240 A\r\nlocation=0x114\r\npath=/dev/pts/1\r\n", true, 0x114, "KM7240 A"},
        {"\nvendor=ours\ndescription=a=b\npath=/dev/pts/1", true, 0, "a=b"},  // unknown key, '=' in value
        {"description=KM7240 A\n", false, 0, ""},                             // no path
        {"path=\n", false, 0, ""},
        {"path=/dev/pts/1\nlocation=12x\n", false, 0, ""},
        {"path=/dev/pts/1\nlocation=-1\n", false, 0, ""},
        {"path=/dev/pts/1\nlocation=99999999999\n", false, 0, ""},
        {"path=/dev/pts/1\njunk line\n", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto entry = ParseVirtualPort(c.text);
        ASSERT_EQ(entry.has_value(), c.ok);
        if (entry) {
            EXPECT_EQ(entry->location, c.location);
            EXPECT_EQ(entry->description, c.description);
        }
    }
}

TEST(VirtualPortsTest, RegisterListUnregister) {
    TempDir root;
    // Two directory levels that do not exist yet, so registration has to create the whole path.
    const std::string dir = root.str() + "/deeper/ports";  // created on demand
    VirtualPortEntry entry;
    entry.description = "KM7240 A";
    entry.path = "/dev/pts/7";
    const std::string file = RegisterVirtualPort(entry, "sim-1", dir);
    ASSERT_EQ(file, dir + "/sim-1.port");
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The created folder must be private to its owner, because the readers below skip a folder
    // that its group or others can write.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    entry.description = "KM7240 B";
    entry.path = "/dev/pts/8";
    ASSERT_FALSE(RegisterVirtualPort(entry, "sim-0", dir).empty());
    root.Write("deeper/ports/notes.txt", "path=/dev/pts/9\n");       // not a .port file
    root.Write("deeper/ports/broken.port", "nothing useful\n");      // unreadable entry

    // notes.txt is ignored because of its extension, and broken.port is ignored because it does
    // not parse; neither one makes the listing fail.
    auto entries = ListVirtualPorts(dir);
    ASSERT_EQ(entries.size(), 2u);
    // sim-0 sorts before sim-1, whatever order the two were registered in.
    EXPECT_EQ(entries[0].description, "KM7240 B");  // sorted by file name
    EXPECT_EQ(entries[1].description, "KM7240 A");
    EXPECT_EQ(entries[1].file, file);

    // Re-registering replaces the entry in one step, leaving no temporary file behind.
    entry.description = "KM7240 A";
    ASSERT_FALSE(RegisterVirtualPort(entry, "sim-1", dir).empty());
    std::size_t files = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir))
        files += f.path().filename().string().front() == '.' ? 100 : 1;
    EXPECT_EQ(files, 4u);
    // The path is /dev/pts/8 because entry.path still holds the value set for sim-0 when sim-1 is
    // registered again.
    EXPECT_EQ(ReadVirtualPort(file)->path, "/dev/pts/8");

    EXPECT_TRUE(UnregisterVirtualPort("sim-1", dir));
    // A second unregister of the same name reports false, because the file is already gone.
    EXPECT_FALSE(UnregisterVirtualPort("sim-1", dir));
    EXPECT_EQ(ListVirtualPorts(dir).size(), 1u);
    EXPECT_FALSE(ReadVirtualPort(file));
}

TEST(VirtualPortsTest, UnusableNamesAndValuesAreRefusedAndNothingIsWritten) {
    TempDir dir;
    VirtualPortEntry good;
    good.path = "/dev/pts/1";
    // Names that are empty, start with a dot, or contain a slash are refused, so a name can never
    // leave the folder or hide a file in it.
    for (const char* name : {"", ".hidden", "a/b", "../escape"})
        EXPECT_EQ(RegisterVirtualPort(good, name, dir.str()), "") << name;

    VirtualPortEntry bad = good;
    // A newline inside a value would add a second key line to the file, so the whole entry is
    // refused.
    bad.description = "KM7240 A\npath=/etc/passwd";
    EXPECT_EQ(RegisterVirtualPort(bad, "sim", dir.str()), "");
    bad = good;
    bad.path = "";
    EXPECT_EQ(RegisterVirtualPort(bad, "sim", dir.str()), "");
    // None of the refused registrations may have created even the folder's contents.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_FALSE(UnregisterVirtualPort("../x", dir.str()));
}

// Whoever may write into the ports folder chooses the tty the console opens. Each case leaves the
// folder or a file the way another local user could; the readers skip it, the diagnostic log
// says why once however often the folder is listed, and registration refuses a folder the
// readers would skip.
class UntrustedPorts;
// One row of the table: a label, a function that spoils the folder, the text the log line must
// contain, the descriptions that should still be listed, and whether a new registration should
// still succeed.
struct UntrustedCase {
    const char* what;
    void (*prepare)(UntrustedPorts&);
    const char* why;
    std::vector<std::string> listed;  // descriptions still listed
    bool registers;                   // whether registering another entry still works
};

// Makes gtest print the case by its label instead of dumping the struct's bytes.
void PrintTo(const UntrustedCase& c, std::ostream* out) { *out << c.what; }

class UntrustedPorts : public testing::TestWithParam<UntrustedCase> {
public:
    // DiagLog is process-wide, so it is pointed at a state folder inside the temporary root, and
    // every message is collected into seen.
    void SetUp() override {
        DiagLog::SetDirectory(root.str() + "/state");
        DiagLog::SetObserver([this](const DiagMessage& m) { seen.push_back(m.text); });
        VirtualPortEntry entry;
        entry.description = "KM7240 A";
        entry.path = "/dev/pts/7";
        // Registers one entry the test owns first, so the file cases can show that it is still
        // listed beside the skipped one.
        ASSERT_EQ(RegisterVirtualPort(entry, "mine", dir), dir + "/mine.port");
    }
    // Puts the process-wide log settings back so later tests do not write into a deleted folder or
    // through a dead observer.
    void TearDown() override {
        DiagLog::SetObserver(nullptr);
        DiagLog::SetDirectory({});
    }

    // As another user would leave it: chown needs root, which the suite has where it runs as root.
    void GiveToNobody(const std::string& path) {
        const passwd* nobody = ::getpwnam("nobody");
        // GTEST_SKIP only returns from this helper, which is why the test body checks IsSkipped
        // after prepare.
        if (::geteuid() != 0 || nobody == nullptr)
            GTEST_SKIP() << "needs root and a nobody user";
        // lchown changes the entry itself and would not follow it if it were a link.
        ASSERT_EQ(::lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    void WriteEntry(const std::string& name, const std::string& description) {
        root.Write("ports/" + name, "description=" + description + "\npath=/dev/pts/9\n");
    }

    static void ForeignFolder(UntrustedPorts& t) { t.GiveToNobody(t.dir); }
    static void WorldWritableFolder(UntrustedPorts& t) { ::chmod(t.dir.c_str(), 0777); }
    static void GroupWritableFolder(UntrustedPorts& t) { ::chmod(t.dir.c_str(), 0770); }
    static void ForeignFile(UntrustedPorts& t) {
        t.WriteEntry("theirs.port", "KM7240 B");
        t.GiveToNobody(t.dir + "/theirs.port");
    }
    static void LinkedFile(UntrustedPorts& t) {
        t.root.Write("elsewhere.port", "description=KM7240 B\npath=/dev/pts/9\n");
        // The link sits in the ports folder under a .port name, but the file it points to lies
        // outside that folder.
        std::filesystem::create_symlink(t.root.path() / "elsewhere.port", t.dir + "/linked.port");
    }
    // A FIFO with a .port name; the readers have to skip it without trying to read from it.
    static void Pipe(UntrustedPorts& t) { ASSERT_EQ(::mkfifo((t.dir + "/pipe.port").c_str(), 0600), 0); }

    // Counts how many collected messages contain the given text.
    int Count(const std::string& part) const {
        return static_cast<int>(std::count_if(seen.begin(), seen.end(),
                                              [&](const std::string& t) { return t.find(part) != std::string::npos; }));
    }

    TempDir root;
    const std::string dir = root.str() + "/ports";
    std::vector<std::string> seen;
};

TEST_P(UntrustedPorts, AreSkippedWithOneLineThatSaysWhy) {
    const UntrustedCase& c = GetParam();
    c.prepare(*this);
    if (IsSkipped())
        return;
    for (int look = 0; look < 3; ++look) {  // the link monitor looks twice a second
        std::vector<std::string> listed;
        for (const VirtualPortEntry& e : ListVirtualPorts(dir))
            listed.push_back(e.description);
        EXPECT_EQ(listed, c.listed);
    }
    // Three listings must produce exactly one message in total, and that message must state the
    // reason.
    EXPECT_EQ(Count(c.why), 1) << testing::PrintToString(seen);
    EXPECT_EQ(seen.size(), 1u) << testing::PrintToString(seen);

    VirtualPortEntry entry;
    entry.path = "/dev/pts/8";
    // Registration is refused only in the folder cases. A bad file leaves the folder itself
    // usable.
    EXPECT_EQ(!RegisterVirtualPort(entry, "another", dir).empty(), c.registers);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UntrustedPorts,
    testing::Values(
        UntrustedCase{"another user's folder", &UntrustedPorts::ForeignFolder, "/ports skipped: it belongs to user", {}, false},
        UntrustedCase{"world-writable folder", &UntrustedPorts::WorldWritableFolder,
                      "/ports skipped: it is writable by its group or by others (mode 0777)", {}, false},
        UntrustedCase{"group-writable folder", &UntrustedPorts::GroupWritableFolder, "(mode 0770)", {}, false},
        UntrustedCase{"another user's file", &UntrustedPorts::ForeignFile, "/theirs.port skipped: it belongs to user",
                      {"KM7240 A"}, true},
        UntrustedCase{"a link to an entry elsewhere", &UntrustedPorts::LinkedFile,
                      "/linked.port skipped: it is a symbolic link", {"KM7240 A"}, true},
        UntrustedCase{"a pipe", &UntrustedPorts::Pipe, "/pipe.port skipped: it is not a regular file", {"KM7240 A"}, true}),
    [](const testing::TestParamInfo<UntrustedCase>& info) { return "Case" + std::to_string(info.index); });

// Environment variables are process-wide; this test puts them back as they were.
struct EnvironmentGuard {
    // nullopt stands for a variable that was not set, which is different from one set to an empty
    // value.
    std::optional<std::string> ports, runtime;
    static std::optional<std::string> Get(const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    // Restores a saved value, or removes the variable if it was unset before the test.
    static void Put(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    EnvironmentGuard() : ports(Get("KELVARA_PORTS_DIR")), runtime(Get("XDG_RUNTIME_DIR")) {}
    ~EnvironmentGuard() {
        Put("KELVARA_PORTS_DIR", ports);
        Put("XDG_RUNTIME_DIR", runtime);
    }
};

TEST(VirtualPortsTest, DirectoryPrecedence) {
    EnvironmentGuard guard;
    ::setenv("KELVARA_PORTS_DIR", "/tmp/from-env", 1);
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    // An explicit argument wins over every environment variable.
    EXPECT_EQ(VirtualPortsDirectory("/given"), "/given");
    EXPECT_EQ(VirtualPortsDirectory(), "/tmp/from-env");
    ::setenv("KELVARA_PORTS_DIR", "", 1);
    // An empty KELVARA_PORTS_DIR counts as unset, so the folder under XDG_RUNTIME_DIR is used
    // instead.
    EXPECT_EQ(VirtualPortsDirectory(), "/run/user/1000/kelvara/ports");
    ::unsetenv("KELVARA_PORTS_DIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    // With neither variable set, the folder is under /tmp and named with the user's numeric id.
    EXPECT_EQ(VirtualPortsDirectory(), "/tmp/kelvara-" + std::to_string(::getuid()) + "/ports");
}

}  // namespace
}  // namespace kelvara::test
