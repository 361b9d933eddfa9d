#pragma once
// Keeping the previous file of a name before a new one is written under it.
#include <filesystem>
#include <functional>
#include <string>

namespace kelvara {

struct BackupResult {
    bool ok = false;
    std::filesystem::path movedTo;  // empty when there was nothing to keep
    bool writeInPlace = false;      // a device or pipe: opened as it is, nothing was moved
    std::string error;              // why the old file could not be kept (empty when ok)
};

// The file-system calls a move is made of, each returning 0 or an errno value. The real ones
// reach the link-and-unlink path only on file systems without an atomic no-replace rename;
// tests put their own in to walk that path.
struct MoveCalls {
    std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> renameNoReplace;
    std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> link;
    std::function<int(const std::filesystem::path& path)> unlink;
};
MoveCalls SystemMoveCalls();

// The backup names of `path`, in the order they are tried: the name with its extension replaced
// by ".bak" (appended when there is none), then ".1.bak", ".2.bak", ...
std::filesystem::path BackupName(const std::filesystem::path& path, int number);

// Moves an existing `path` to the first free backup name; never replaces an existing file, and
// reports success only when `path` is gone and its content lives on under the backup name alone.
// ok with an empty movedTo when `path` does not exist; ok with writeInPlace when it is a device or
// pipe. Not ok when it is a folder or cannot be moved safely (the file system offers neither a
// no-replace rename nor hard links, or the old name cannot be removed), in which case it is left
// where it is and the caller must not open it.
BackupResult MoveAsideToBackup(const std::filesystem::path& path, const MoveCalls& calls = SystemMoveCalls());

// Gives `from` the name `to` unless `to` exists (EEXIST then, and nothing moved). 0 or an errno
// value; `error` says why for anything but EEXIST.
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, const MoveCalls& calls,
                    std::string* error);

}  // namespace kelvara
