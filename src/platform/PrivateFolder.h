#pragma once
// Trust in folders and files that another local user could have made first, such as those under
// /tmp: only what belongs to this user and is closed to everybody else is used.
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace kelvara {

// Why a folder with these attributes (from fstat or lstat) is not to be trusted by user `uid`:
// "is not a folder", "belongs to user 65534, not to user 1000", "is writable by its group or by
// others (mode 0777)". Empty when it is trusted.
std::string FolderDistrust(const struct stat& st, uid_t uid);
// The same for a file: a regular file that belongs to user `uid`.
std::string FileDistrust(const struct stat& st, uid_t uid);

// Creates `folder` with mode 0700 when it is missing (its parent must exist) and checks it with
// FolderDistrust for the effective user, without following a symbolic link. Empty when the folder
// can be trusted; otherwise why not.
std::string EnsurePrivateFolder(const std::filesystem::path& folder);

}  // namespace kelvara
