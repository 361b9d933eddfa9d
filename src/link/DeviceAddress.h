#pragma once
// Whether a device answers to the address of an open call.
#include <cstdint>
#include <string>
#include <string_view>

#include "link/UsbSerialDriver.h"

namespace kelvara {

inline bool AddressMatches(const std::string& address, std::uint32_t location, OpenMode mode,
                           std::string_view description, std::string_view serialNumber,
                           std::uint32_t deviceLocation) {
    switch (mode) {
    case kOpenByDescription: return description == address;
    case kOpenBySerialNumber: return serialNumber == address;
    case kOpenByLocation: return location != 0 && deviceLocation == location;
    }
    return false;
}

// Several devices may match; the first that opens wins. A match that exists but cannot be opened
// (held elsewhere) is worth reporting over "not found".
inline FtStatus BetterFailure(FtStatus sofar, FtStatus next) {
    return sofar == kFtDeviceNotFound ? next : sofar;
}

}  // namespace kelvara
