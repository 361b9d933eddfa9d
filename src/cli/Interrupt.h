#pragma once
// Ctrl+C and SIGTERM: the first one asks the running command to stop cleanly (load off, files
// closed); a second one ends the program at once.
#include <atomic>

namespace kelvara::cli {

void InstallInterruptHandlers();
// Set by the first SIGINT or SIGTERM; the engines take it as their stop flag.
const std::atomic<bool>& InterruptRequested();
// The signal that set it, 0 when none.
int InterruptSignal();

}  // namespace kelvara::cli
