#pragma once
// Virtual ports: devices that are not on a USB bus but speak like the board, such as the
// simulator on a pseudo-terminal. Each attached one is a "<name>.port" file of key=value lines in
// one directory; the console lists the directory and opens the entry's tty path.
//
// The directory is, in order of precedence: the `directory` argument when not empty, the
// KELVARA_PORTS_DIR environment variable when set and not empty, $XDG_RUNTIME_DIR/kelvara/ports,
// and /tmp/kelvara-<uid>/ports when XDG_RUNTIME_DIR is unset.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

struct VirtualPortEntry {
    std::string description;   // "KM7240 A"
    std::string serial;        // "SIM00001"
    std::uint32_t location = 0;
    std::string path;          // the tty to open, "/dev/pts/7"
    std::string file;          // where the entry was read from (filled by the readers only)
};

// The directory entries live in; see above for the order of precedence.
std::string VirtualPortsDirectory(const std::string& directory = {});

// Pure text form of an entry: "description=...\nserial=...\nlocation=...\npath=...\n".
std::string FormatVirtualPort(const VirtualPortEntry& entry);
// Reads key=value lines; unknown keys and blank lines are skipped, a trailing CR is dropped.
// The location is decimal, or hexadecimal with a 0x prefix. Empty result when `path` is missing
// or a line or the location cannot be read.
std::optional<VirtualPortEntry> ParseVirtualPort(std::string_view text);

// Writes "<name>.port" atomically (temporary file, then rename), creating the directory (mode
// 0700) when needed. `name` is a plain file name without the suffix. Returns the file's path, or
// an empty string when the name or a value is unusable (a value with a line break), the directory
// is one the readers below would skip, or the file cannot be written.
std::string RegisterVirtualPort(const VirtualPortEntry& entry, std::string_view name,
                                const std::string& directory = {});
// Removes "<name>.port". False when it did not exist or could not be removed.
bool UnregisterVirtualPort(std::string_view name, const std::string& directory = {});

// An entry names the tty the console opens, and so where the operator's commands go: the readers
// trust only a directory that belongs to this user and is not writable by its group or by
// others, and in it only "*.port" files that are regular files of this user (a symbolic link is
// not followed). Anything else is skipped; the diagnostic log says why, once a run for each case.

// Every readable entry of the directory, sorted by file name; files that do not end in ".port"
// (the temporary files among them) and unreadable entries are skipped.
std::vector<VirtualPortEntry> ListVirtualPorts(const std::string& directory = {});
// One entry file; empty when it is missing, unreadable or not to be trusted.
std::optional<VirtualPortEntry> ReadVirtualPort(const std::string& file);

}  // namespace kelvara
