#pragma once
// A board stand-in for driver tests: a real pseudo-terminal registered as a virtual port in a
// private ports directory, the way the simulator registers itself.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Pty.h"
#include "support/TempDir.h"
#include "link/SystemDriver.h"
#include "platform/VirtualPorts.h"

namespace kelvara::test {

struct VirtualBoard {
    TempDir ports;
    Pty pty;
    std::string entryFile;

    explicit VirtualBoard(const std::string& description = "KM7240 A", const std::string& serial = "SIM00001",
                          std::uint32_t location = 4113) {
        VirtualPortEntry entry;
        entry.description = description;
        entry.serial = serial;
        entry.location = location;
        entry.path = pty.slavePath();
        entryFile = RegisterVirtualPort(entry, "board", ports.str());
        EXPECT_FALSE(entryFile.empty());
    }

    // Unplugs the way the simulator does: the entry goes, then the master.
    void Unplug() {
        UnregisterVirtualPort("board", ports.str());
        pty.CloseMaster();
    }

    // The console's driver with nothing but this directory's virtual ports behind it.
    std::shared_ptr<UsbSerialDriver> Driver() const {
        std::vector<std::unique_ptr<Backend>> backends;
        backends.push_back(MakeVirtualPortBackend(ports.str()));
        return MakeCompositeDriver(std::move(backends));
    }
};

}  // namespace kelvara::test
