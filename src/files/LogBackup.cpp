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

int SystemRenameNoReplace(const fs::path& from, const fs::path& to) {
#if defined(RENAME_NOREPLACE)
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
#else
    (void)from;
    (void)to;
    return ENOSYS;
#endif
}

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

std::string Message(int err) { return std::generic_category().message(err); }

}  // namespace

// rename() without replacing: renameat2 where the file system supports it, a hard link and
// unlink where it does not. Returns 0 or an errno value (EEXIST when the target is taken);
// `error` explains any other failure. There is no third way: a check followed by a plain rename
// could replace a backup that appeared in between, so a file system with neither is refused.
int RenameNoReplace(const fs::path& from, const fs::path& to, const MoveCalls& calls, std::string* error) {
    int err = calls.renameNoReplace(from, to);
    if (err == 0 || err == EEXIST) return err;
    if (err != EINVAL && err != ENOSYS) {
        *error = "cannot keep " + Quoted(from) + " as " + Quoted(to) + ": " + Message(err);
        return err;
    }
    err = calls.link(from, to);
    if (err == EEXIST) return err;
    if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP) {
        *error = "cannot keep " + Quoted(from) + ": its file system can neither rename without replacing "
                 "nor make hard links, so no move is safe";
        return err;
    }
    if (err != 0) {
        *error = "cannot keep " + Quoted(from) + " as " + Quoted(to) + ": " + Message(err);
        return err;
    }
    err = calls.unlink(from);
    if (err == 0) return 0;
    // Both names lead to the one file now: a new file opened under the old name would empty the
    // backup too. The extra name goes again and the old file stays as it was.
    const int undo = calls.unlink(to);
    *error = "cannot keep " + Quoted(from) + ": its name cannot be removed after linking it to " + Quoted(to) +
             " (" + Message(err) + ")";
    if (undo != 0) *error += "; both names now lead to the same file";
    return err;
}

MoveCalls SystemMoveCalls() {
    return MoveCalls{
        SystemRenameNoReplace,
        [](const fs::path& from, const fs::path& to) { return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno; },
        [](const fs::path& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; },
    };
}

fs::path BackupName(const fs::path& path, int number) {
    fs::path name = path;
    name.replace_extension(number == 0 ? ".bak" : "." + std::to_string(number) + ".bak");
    return name;
}

BackupResult MoveAsideToBackup(const fs::path& path, const MoveCalls& calls) {
    BackupResult result;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!fs::exists(status)) {
        result.ok = true;
        return result;
    }
    if (fs::is_directory(status)) {
        result.error = Quoted(path) + " is a folder";
        return result;
    }
    if (!fs::is_regular_file(status) && !fs::is_symlink(status)) {
        result.ok = true;  // a device or pipe holds no content to keep, and is not ours to move
        result.writeInPlace = true;
        return result;
    }
    for (int number = 0; number <= kMaxBackupNumber; ++number) {
        const fs::path target = BackupName(path, number);
        const int err = RenameNoReplace(path, target, calls, &result.error);
        if (err == 0) {
            result.ok = true;
            result.movedTo = target;
            return result;
        }
        if (err != EEXIST) return result;
    }
    result.error = "no free backup name for " + Quoted(path);
    return result;
}

}  // namespace kelvara
