// Virtual ports: a simulator (or anything else speaking like the board) on a pseudo-terminal,
// registered as a .port file. The device is attached while its file exists and its tty opens;
// unplugging removes the file and closes the master, which the open port sees as a hang-up.
#include <unistd.h>

#include <utility>

#include "link/DeviceAddress.h"
#include "link/SystemDriver.h"
#include "link/TtyPort.h"
#include "platform/VirtualPorts.h"

namespace kelvara {
namespace {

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
            options.stillAttached = [file = entry.file] { return ::access(file.c_str(), F_OK) == 0; };
            const FtStatus status = OpenTtyPort(entry.path, std::move(options), device);
            if (status == kFtOk)
                return kFtOk;
            result = BetterFailure(result, status);
        }
        return result;
    }

private:
    const std::string directory_;  // empty: the default, looked up at each open
};

}  // namespace

std::unique_ptr<Backend> MakeVirtualPortBackend(const std::string& portsDirectory) {
    return std::make_unique<VirtualPortBackend>(portsDirectory);
}

}  // namespace kelvara
