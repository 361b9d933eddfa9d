#pragma once
// First-run help for the most common bench problem: the board's tty is there, but the user may
// not open it because it belongs to a group (dialout) the user is not in. Without this the link
// monitor retries every 500 ms in silence. The backend that failed to open a tty calls
// ReportTtyPermissionProblem; the diagnostic log then says once per run and tty what is wrong and
// which command fixes it.
#include <optional>
#include <string>
#include <vector>

namespace kelvara {

// What the hint is made of.
struct TtyAccessFacts {
    std::string path;           // "/dev/ttyUSB0"
    std::string description;    // the board's name, "KM7240 A"; may be empty
    std::string userName;       // who runs the console
    std::string groupName;      // the tty's group; empty when it has no name
    bool groupMayReadWrite = false;   // the group's permission bits allow reading and writing
    bool userListedInGroup = false;   // the group database lists the user in the group
    bool sessionHasGroup = false;     // the running process carries the group already
};

// The text for the diagnostic log; pure.
std::string PermissionHintText(const TtyAccessFacts& facts);

// The facts about the path when the running user may not read and write it; empty when the user
// may (the open failed for another reason, such as another program holding the port) or when
// the path does not exist.
std::optional<TtyAccessFacts> ProbeTtyAccess(const std::string& path, const std::string& description);

// Logs the hint for a tty that could not be opened, once per run and path, when the cause is a
// missing permission. Thread-safe; costs one access check otherwise.
void ReportTtyPermissionProblem(const std::string& path, const std::string& description);

// The hints reported since the last call, oldest first, so the window's debug page can show them
// too (the operator rarely reads the diagnostic log). Thread-safe.
std::vector<std::string> TakeReportedPermissionHints();

}  // namespace kelvara
