#pragma once
// Keeping the previous file of a name before a new one is written under it.
#include <filesystem>
#include <string>

namespace kelvara {

struct BackupResult {
    bool ok = false;
    std::filesystem::path movedTo;  // empty when there was nothing to keep
    std::string error;              // why the old file could not be kept (empty when ok)
};

// The backup names of `path`, in the order they are tried: the name with its extension replaced
// by ".bak" (appended when there is none), then ".1.bak", ".2.bak", ...
std::filesystem::path BackupName(const std::filesystem::path& path, int number);

// Moves an existing `path` to the first free backup name; never replaces an existing file.
// ok with an empty movedTo when `path` does not exist or is a device or pipe (written in place);
// not ok when it is a folder or cannot be moved, in which case it is left where it is.
BackupResult MoveAsideToBackup(const std::filesystem::path& path);

}  // namespace kelvara
