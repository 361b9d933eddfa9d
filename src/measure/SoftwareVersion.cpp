/*
 * Joins the program name with the build's KELVARA_VERSION, or "unknown" when undefined.
 */
#include "measure/SoftwareVersion.h"

#ifndef KELVARA_VERSION
#define KELVARA_VERSION "unknown"
#endif

namespace kelvara::measure {

std::string SoftwareText() { return std::string("kelvara ") + KELVARA_VERSION; }

}  // namespace kelvara::measure
