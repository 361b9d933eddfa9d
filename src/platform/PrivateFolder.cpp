/*
 * Judges whether a folder or file can be trusted by a given user and says why not in a short
 * message, and makes a private folder on demand. EnsurePrivateFolder creates the folder with mode
 * 0700, examines it with lstat and hands the result to FolderDistrust. The checks run in order
 * (link, type, owner, group or other write permission), and the first failure is the answer.
 */
#include "platform/PrivateFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace kelvara {
namespace {

std::string Owner(const struct stat& st, uid_t uid) {
    if (st.st_uid == uid) return {};
    return "belongs to user " + std::to_string(st.st_uid) + ", not to user " + std::to_string(uid);
}

std::string Mode(mode_t mode) {
    char text[8];
    // The permission bits in four octal digits, e.g. mode 0777 gives "0777" and 01777 gives
    // "1777".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

std::string FolderDistrust(const struct stat& st, uid_t uid) {
    if (S_ISLNK(st.st_mode)) return "is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return "is not a folder";
    if (std::string owner = Owner(st, uid); !owner.empty()) return owner;
    // Anyone who may write into it may add, replace or remove what it holds.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "is writable by its group or by others (mode " + Mode(st.st_mode) + ")";
    return {};
}

std::string FileDistrust(const struct stat& st, uid_t uid) {
    if (S_ISLNK(st.st_mode)) return "is a symbolic link";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    return Owner(st, uid);
}

std::string EnsurePrivateFolder(const std::filesystem::path& folder) {
    // EEXIST is accepted, so an existing folder goes on to the checks, where its mode is judged
    // but never changed.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot be created: " + std::generic_category().message(errno);
    struct stat st {};
    // lstat, so a symbolic link in the folder's place is reported instead of followed.
    if (::lstat(folder.c_str(), &st) != 0) return "cannot be examined: " + std::generic_category().message(errno);
    return FolderDistrust(st, ::geteuid());
}

}  // namespace kelvara
