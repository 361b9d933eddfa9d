// Virtual ports: a simulator (or anything else speaking like the board) on a pseudo-terminal,
// registered as a .port file. The device is attached while its file exists and its tty opens;
// unplugging removes the file and closes the master, which the open port sees as a hang-up.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <utility>

#include "link/DeviceAddress.h"
#include "link/PlugEvents.h"
#include "link/SystemDriver.h"
#include "link/TtyPort.h"
#include "platform/VirtualPorts.h"

namespace kelvara {
namespace {

// Whether the port's file is still there. The read loop asks at every pass, a hundred times a
// second on a busy link; the file is looked at once per kRecheck at most, which is soon enough
// because an unplug also closes the pty and the open port sees that hang-up at once.
class PortFilePresence {
public:
    explicit PortFilePresence(std::string file) : file_(std::move(file)) {}

    bool Present() {
        const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch()).count();
        if (now >= nextCheckMs_.load()) {
            present_.store(::access(file_.c_str(), F_OK) == 0);
            nextCheckMs_.store(now + kRecheck.count());
        }
        return present_.load();
    }

private:
    static constexpr std::chrono::milliseconds kRecheck{100};
    const std::string file_;
    std::atomic<std::int64_t> nextCheckMs_{0};
    std::atomic<bool> present_{true};
};

class VirtualPortBackend final : public Backend {
public:
    explicit VirtualPortBackend(std::string directory) : directory_(std::move(directory)) {}

    const char* Name() const override { return "virtual port"; }

    FtStatus Open(const std::string& address, std::uint32_t location, OpenMode mode,
                  std::shared_ptr<SerialDevice>* device) override {
        FtStatus result = kFtDeviceNotFound;
        for (const VirtualPortEntry& entry : ListVirtualPorts(directory_)) {
            if (!AddressMatches(address, location, mode, entry.description, entry.serial, entry.location))
                continue;
            TtyPortOptions options;
            options.identity = MakeDeviceIdentity(kDeviceTypeVirtualPort, 0, entry.serial, entry.description);
            options.stillAttached = [presence = std::make_shared<PortFilePresence>(entry.file)] {
                return presence->Present();
            };
            const FtStatus status = OpenTtyPort(entry.path, std::move(options), device);
            if (status == kFtOk)
                return kFtOk;
            result = BetterFailure(result, status);
        }
        return result;
    }

    std::unique_ptr<PlugEventSource> WatchPlugEvents() override {
        return MakePortFolderWatch(VirtualPortsDirectory(directory_));
    }

private:
    const std::string directory_;  // empty: the default, looked up at each open
};

}  // namespace

std::unique_ptr<Backend> MakeVirtualPortBackend(const std::string& portsDirectory) {
    return std::make_unique<VirtualPortBackend>(portsDirectory);
}

}  // namespace kelvara
