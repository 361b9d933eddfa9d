#include "files/LogBackup.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace kelvara {
namespace {

namespace fs = std::filesystem;

// Enough for years of daily runs; past it something is wrong with the folder.
constexpr int kMaxBackupNumber = 9999;

// rename() without replacing: renameat2 where the file system supports it, a hard link and
// unlink where it does not. Returns 0 or an errno value (EEXIST when the target is taken).
int RenameNoReplace(const fs::path& from, const fs::path& to) {
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP) return errno;
    // No hard links either (FAT media): check, then rename; the gap between the two is accepted.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

fs::path BackupName(const fs::path& path, int number) {
    fs::path name = path;
    name.replace_extension(number == 0 ? ".bak" : "." + std::to_string(number) + ".bak");
    return name;
}

BackupResult MoveAsideToBackup(const fs::path& path) {
    BackupResult result;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!fs::exists(status)) {
        result.ok = true;
        return result;
    }
    if (fs::is_directory(status)) {
        result.error = "\"" + path.string() + "\" is a folder";
        return result;
    }
    if (!fs::is_regular_file(status) && !fs::is_symlink(status)) {
        result.ok = true;  // a device or pipe holds no content to keep, and is not ours to move
        return result;
    }
    for (int number = 0; number <= kMaxBackupNumber; ++number) {
        const fs::path target = BackupName(path, number);
        const int err = RenameNoReplace(path, target);
        if (err == 0) {
            result.ok = true;
            result.movedTo = target;
            return result;
        }
        if (err != EEXIST) {
            result.error = "cannot keep \"" + path.string() + "\" as \"" + target.string() +
                           "\": " + std::generic_category().message(err);
            return result;
        }
    }
    result.error = "no free backup name for \"" + path.string() + "\"";
    return result;
}

}  // namespace kelvara
