#pragma once
// Each program keeps a diagnostic file of its own ("<name>.log" and its ".bak" in DiagLog's
// folder), so the window's lines do not interleave with those of a CLI run or a simulator started
// beside it, and neither rotates the other's file away. Called once at the start of main, before
// the first message; "kelvara" (the window's) unless set.
#include <string>

namespace kelvara {

void SetDiagLogProgramName(const std::string& name);

}  // namespace kelvara
