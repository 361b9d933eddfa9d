#pragma once
// Every board this machine can reach, found the ways a session finds one (the kernel's USB-serial
// ttys, the simulators' virtual ports), without opening any: what `kelvara-cli list` shows.
#include <cstdint>
#include <string>
#include <vector>

namespace kelvara::measure {

struct ReachableBoard {
    std::string description, serial, backend, device;
    std::uint32_t location = 0;
};

std::vector<ReachableBoard> FindReachableBoards();

// Where the virtual ports are looked for, for a message that names the places searched.
std::string VirtualPortsFolder();

}  // namespace kelvara::measure
