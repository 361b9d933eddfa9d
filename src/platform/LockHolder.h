#pragma once
// Who holds a file lock: the kernel lists every flock() with the holder's process id in
// /proc/locks, and /proc/<pid>/cmdline names the program. Used to tell the operator which program
// keeps the board, instead of "no board appeared".
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace kelvara {

// The process holding an flock on the file with this device (major, minor) and inode, from the
// text of /proc/locks; waiters ("->" lines) and other lock kinds are skipped. Pure.
std::optional<pid_t> FlockHolderIn(std::string_view procLocks, unsigned major, unsigned minor, unsigned long inode);

// The same, looked up for the file at `path` in this machine's /proc/locks.
std::optional<pid_t> FlockHolder(const std::string& path);

// "kelvara-cli campaign (process 1234)": the program's file name and its first argument, from a
// /proc/<pid>/cmdline text (NUL-separated). Pure.
std::string ProgramFromCmdline(std::string_view cmdline, pid_t pid);

// The same for a running process; "process 1234" when its command line cannot be read.
std::string ProcessDescription(pid_t pid);

}  // namespace kelvara
