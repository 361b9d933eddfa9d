/*
 * Gives the software's name and build version, "unknown" when the build defines none.
 */
#include "cli/RunFolder.h"

#ifndef KELVARA_VERSION
#define KELVARA_VERSION "unknown"
#endif

namespace kelvara::cli {

std::string SoftwareText() { return std::string("kelvara ") + KELVARA_VERSION; }

}  // namespace kelvara::cli
