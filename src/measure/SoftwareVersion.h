#pragma once
// The software's name and version as every record of a run or recording gives it.
#include <string>

namespace kelvara::measure {

// "kelvara 0.1.0"
std::string SoftwareText();

}  // namespace kelvara::measure
