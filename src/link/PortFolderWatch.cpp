// inotify on the virtual-ports folder. A simulator registers with a temporary file renamed to
// "<name>.port" and unplugs by removing it; only those names matter, so its temporary files do
// not wake the link monitor.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "link/PlugEvents.h"

namespace kelvara {
namespace {

constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// On a parent: the missing folder (or one of its missing parents) being made.
constexpr std::uint32_t kParentEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;
// Levels of the folder being made while the watch is set, at most; more go to the link check.
constexpr int kArmAttempts = 8;

bool IsPortFile(std::string_view name) {
    constexpr std::string_view suffix = ".port";
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

class PortFolderWatch final : public PlugEventSource {
public:
    PortFolderWatch(int fd, std::filesystem::path folder) : fd_(fd), folder_(std::move(folder)) { Arm(); }
    ~PortFolderWatch() override { ::close(fd_); }
    PortFolderWatch(const PortFolderWatch&) = delete;
    PortFolderWatch& operator=(const PortFolderWatch&) = delete;

    int Descriptor() const override { return fd_; }

    bool Drain() override {
        bool relevant = false;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += sizeof(inotify_event) + event->len;
                if (event->wd != folderWd_) continue;  // a parent: Arm below looks again
                if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                    // The folder went away with whatever was registered in it.
                    folderWd_ = -1;
                    relevant = true;
                } else if (event->len > 0 && IsPortFile(event->name)) {
                    relevant = true;
                }
            }
        }
        // A folder that appears may already hold entries written before its watch was set.
        if (folderWd_ < 0 && Arm()) relevant = true;
        return relevant;
    }

private:
    // True when the folder itself is watched now; otherwise its nearest existing parent is.
    bool Arm() {
        // A level made between the attempt on the folder and the watch on its parent sends that
        // parent no event: when the next level is there once the parent is watched, try again.
        for (int attempt = 0; attempt < kArmAttempts; ++attempt) {
            folderWd_ = ::inotify_add_watch(fd_, folder_.c_str(), kFolderEvents);
            if (folderWd_ >= 0) {
                DropParentWatch();
                return true;
            }
            const std::filesystem::path parent = WatchNearestParent();
            if (parent.empty()) return false;
            const std::filesystem::path next = parent / *folder_.lexically_relative(parent).begin();
            std::error_code ec;
            if (!std::filesystem::exists(next, ec)) return false;
        }
        return false;
    }

    // Watches the nearest parent of the folder that exists; empty when none could be watched.
    std::filesystem::path WatchNearestParent() {
        for (std::filesystem::path p = folder_.parent_path(); !p.empty(); p = p.parent_path()) {
            const int wd = ::inotify_add_watch(fd_, p.c_str(), kParentEvents);
            if (wd >= 0) {
                if (wd != parentWd_) DropParentWatch();
                parentWd_ = wd;
                return p;
            }
            if (p == p.root_path()) break;
        }
        return {};
    }

    void DropParentWatch() {
        if (parentWd_ >= 0 && parentWd_ != folderWd_) ::inotify_rm_watch(fd_, parentWd_);
        parentWd_ = -1;
    }

    const int fd_;
    const std::filesystem::path folder_;
    int folderWd_ = -1;
    int parentWd_ = -1;
};

}  // namespace

std::unique_ptr<PlugEventSource> MakePortFolderWatch(const std::string& folder) {
    if (folder.empty()) return nullptr;
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PortFolderWatch>(fd, std::filesystem::absolute(folder).lexically_normal());
}

}  // namespace kelvara
