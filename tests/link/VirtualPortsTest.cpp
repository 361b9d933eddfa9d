#include "platform/VirtualPorts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace kelvara::test {
namespace {

TEST(VirtualPortsTest, TextFormRoundTrips) {
    VirtualPortEntry entry;
    entry.description = "KM7240 A";
    entry.serial = "SIM00001";
    entry.location = 4113;
    entry.path = "/dev/pts/7";
    const std::string text = FormatVirtualPort(entry);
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
    const std::string dir = root.str() + "/deeper/ports";  // created on demand
    VirtualPortEntry entry;
    entry.description = "KM7240 A";
    entry.path = "/dev/pts/7";
    const std::string file = RegisterVirtualPort(entry, "sim-1", dir);
    ASSERT_EQ(file, dir + "/sim-1.port");
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    entry.description = "KM7240 B";
    entry.path = "/dev/pts/8";
    ASSERT_FALSE(RegisterVirtualPort(entry, "sim-0", dir).empty());
    root.Write("deeper/ports/notes.txt", "path=/dev/pts/9\n");       // not a .port file
    root.Write("deeper/ports/broken.port", "nothing useful\n");      // unreadable entry

    auto entries = ListVirtualPorts(dir);
    ASSERT_EQ(entries.size(), 2u);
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
    EXPECT_EQ(ReadVirtualPort(file)->path, "/dev/pts/8");

    EXPECT_TRUE(UnregisterVirtualPort("sim-1", dir));
    EXPECT_FALSE(UnregisterVirtualPort("sim-1", dir));
    EXPECT_EQ(ListVirtualPorts(dir).size(), 1u);
    EXPECT_FALSE(ReadVirtualPort(file));
}

TEST(VirtualPortsTest, UnusableNamesAndValuesAreRefusedAndNothingIsWritten) {
    TempDir dir;
    VirtualPortEntry good;
    good.path = "/dev/pts/1";
    for (const char* name : {"", ".hidden", "a/b", "../escape"})
        EXPECT_EQ(RegisterVirtualPort(good, name, dir.str()), "") << name;

    VirtualPortEntry bad = good;
    bad.description = "KM7240 A\npath=/etc/passwd";
    EXPECT_EQ(RegisterVirtualPort(bad, "sim", dir.str()), "");
    bad = good;
    bad.path = "";
    EXPECT_EQ(RegisterVirtualPort(bad, "sim", dir.str()), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_FALSE(UnregisterVirtualPort("../x", dir.str()));
}

// Environment variables are process-wide; this test puts them back as they were.
struct EnvironmentGuard {
    std::optional<std::string> ports, runtime;
    static std::optional<std::string> Get(const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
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
    EXPECT_EQ(VirtualPortsDirectory("/given"), "/given");
    EXPECT_EQ(VirtualPortsDirectory(), "/tmp/from-env");
    ::setenv("KELVARA_PORTS_DIR", "", 1);
    EXPECT_EQ(VirtualPortsDirectory(), "/run/user/1000/kelvara/ports");
    ::unsetenv("KELVARA_PORTS_DIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(VirtualPortsDirectory(), "/tmp/kelvara-" + std::to_string(::getuid()) + "/ports");
}

}  // namespace
}  // namespace kelvara::test
