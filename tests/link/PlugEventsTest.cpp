// Plug events: the virtual-ports folder watch says when an entry comes or goes (and only then),
// also for a folder made after the watch began; the watcher thread calls back on such events and
// never after it was stopped.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/PlugEvents.h"
#include "link/PlugWatcher.h"
#include "platform/Signal.h"
#include "platform/VirtualPorts.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using kelvara::test::TempDir;

namespace {

// Waits (poll, bounded) for the source's descriptor and drains it: what a change said, or false
// when nothing came. Several events in one change (a temporary file, then its rename) are read
// until the descriptor stays quiet.
bool ChangeSeen(kelvara::PlugEventSource& source, int waitMs = 2000) {
    bool relevant = false;
    pollfd p{source.Descriptor(), POLLIN, 0};
    while (::poll(&p, 1, waitMs) == 1) {
        relevant |= source.Drain();
        waitMs = 50;  // the rest of the same change, if any
    }
    return relevant;
}

kelvara::VirtualPortEntry Entry() { return {"KM7240 A", "SIM00001", 4113, "/dev/pts/99", {}}; }

}  // namespace

TEST(PortFolderWatch, TellsOfPortEntriesComingAndGoingAndOfNothingElse) {
    TempDir root;
    const std::string folder = root.str() + "/ports";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    auto watch = kelvara::MakePortFolderWatch(folder);
    ASSERT_TRUE(watch);

    struct Case {
        const char* what;
        std::function<void()> change;
        bool relevant;
    };
    const Case cases[] = {
        {"an entry registered (temporary file renamed)", [&] { ASSERT_FALSE(kelvara::RegisterVirtualPort(Entry(), "sim", folder).empty()); }, true},
        {"another file written", [&] { std::ofstream(folder + "/notes.txt") << "x"; }, false},
        {"another file removed", [&] { fs::remove(folder + "/notes.txt"); }, false},
        {"a file whose name only starts like an entry", [&] { std::ofstream(folder + "/.port") << "x"; }, false},
        {"the entry removed", [&] { ASSERT_TRUE(kelvara::UnregisterVirtualPort("sim", folder)); }, true},
        {"an entry written in place", [&] { std::ofstream(folder + "/hand.port") << "path=/dev/null\n"; }, true},
        {"the folder removed with it", [&] { fs::remove_all(folder); }, true},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(ChangeSeen(*watch, c.relevant ? 2000 : 200), c.relevant) << c.what;
    }
}

TEST(PortFolderWatch, AFolderMadeAfterTheWatchBeganIsWatchedFromThen) {
    TempDir root;
    const std::string folder = root.str() + "/runtime/kelvara/ports";  // two levels missing
    auto watch = kelvara::MakePortFolderWatch(folder);
    ASSERT_TRUE(watch);
    EXPECT_FALSE(ChangeSeen(*watch, 100));

    // The simulator makes the folders and registers at once, before the watch has looked again:
    // the entry is there when the folder's own watch begins, and still counts.
    ASSERT_FALSE(kelvara::RegisterVirtualPort(Entry(), "sim", folder).empty());
    EXPECT_TRUE(ChangeSeen(*watch));
    ASSERT_TRUE(kelvara::UnregisterVirtualPort("sim", folder));
    EXPECT_TRUE(ChangeSeen(*watch));
}

namespace {

// A source the test fires by hand (an eventfd).
class ManualSource final : public kelvara::PlugEventSource {
public:
    explicit ManualSource(std::atomic<int>* drains) : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), drains_(drains) {}
    ~ManualSource() override { ::close(fd_); }
    int Descriptor() const override { return fd_; }
    bool Drain() override {
        std::uint64_t value = 0;
        const bool read = ::read(fd_, &value, sizeof value) == sizeof value;
        ++*drains_;
        return read && value != 0;
    }
    int fd_;
    std::atomic<int>* drains_;
};

void Fire(int fd) {
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
}

}  // namespace

TEST(PlugWatcher, CallsBackOnAnEventAndNeverAfterItWasStopped) {
    std::atomic<int> drains{0};
    auto source = std::make_unique<ManualSource>(&drains);
    const int fd = ::dup(source->Descriptor());
    std::vector<std::unique_ptr<kelvara::PlugEventSource>> sources;
    sources.push_back(std::move(source));
    sources.push_back(nullptr);  // a backend without events
    kelvara::Signal called;
    std::atomic<int> calls{0};
    kelvara::PlugWatcher watcher(std::move(sources), [&] {
        ++calls;
        called.Set();
    });
    ASSERT_TRUE(watcher.Watching());

    Fire(fd);
    ASSERT_TRUE(called.WaitFor(2000));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(drains.load(), 1);

    watcher.Stop();
    EXPECT_FALSE(watcher.Watching());
    called.Reset();
    Fire(fd);
    EXPECT_FALSE(called.WaitFor(100));
    EXPECT_EQ(calls.load(), 1);
    ::close(fd);
}

TEST(PlugWatcher, WithoutSourcesThereIsNoThread) {
    std::vector<std::unique_ptr<kelvara::PlugEventSource>> sources;
    sources.push_back(nullptr);
    kelvara::PlugWatcher watcher(std::move(sources), [] {});
    EXPECT_FALSE(watcher.Watching());
}
