/*
 * Lists the boards this machine can reach. The kernel's USB-serial ttys found under /sys come
 * first, then the simulators' virtual ports, each labelled with its backend.
 */
#include "measure/ReachableBoards.h"

#include "link/SysfsUsbTty.h"
#include "platform/VirtualPorts.h"

namespace kelvara::measure {

std::vector<ReachableBoard> FindReachableBoards() {
    std::vector<ReachableBoard> rows;
    for (const UsbTty& tty : ListUsbTtys("/sys"))
        rows.push_back({tty.description, tty.serialNumber, "kernel tty", "/dev/" + tty.ttyName, tty.location});
    for (const VirtualPortEntry& port : ListVirtualPorts())
        rows.push_back({port.description, port.serial, "virtual port", port.path, port.location});
    return rows;
}

std::string VirtualPortsFolder() { return VirtualPortsDirectory(); }

}  // namespace kelvara::measure
