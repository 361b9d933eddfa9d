#pragma once
// A file written whole or not at all: the text goes to a hidden temporary file in the target's own
// folder, is forced to the disk, and only then takes the target's name. Whatever held that name
// before (a file, or a symbolic link, which is never followed) is kept under the first free backup
// name (name.bak, name.1.bak, ...; the recording's rule), so no earlier result is ever lost. A kill
// or a power cut at any moment leaves either the old file or the new one under the name, never a
// part of one; the temporary file of an interrupted write is removed by the next write.
#include <filesystem>
#include <string>
#include <string_view>

#include "files/LogBackup.h"

namespace kelvara {

struct AtomicWriteResult {
    bool ok = false;
    std::filesystem::path backup;  // where the earlier file went; empty when there was none
    std::string error;             // names the file and the system's reason when not ok
};

// The folder must exist. Refused, with nothing changed, when the name is a folder, a device or a
// pipe.
AtomicWriteResult WriteFileAtomically(const std::filesystem::path& path, std::string_view content,
                                      const MoveCalls& calls = SystemMoveCalls());

// `from` read whole and written to `to` as above; a source that is not a regular file is refused.
AtomicWriteResult CopyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kelvara
