#pragma once
// What the operator says about the module under test and how it is mounted: kept with every
// result so that a figure can be traced to the sample and the conditions it was measured on.
#include <optional>
#include <string>

namespace kelvara::measure {

struct ModuleInfo {
    std::string id;
    int couples = 0;          // 0: not given (no per-couple figure)
    std::string notes;
};

struct MountingInfo {
    std::optional<double> pressureMPa;   // clamping pressure
    std::string interface;               // interface material between the module and the blocks
};

}  // namespace kelvara::measure
