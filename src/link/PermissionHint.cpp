/*
 * Explains why the current process may not open a tty device. ProbeTtyAccess gathers the user,
 * group and mode facts, and PermissionHintText turns them into advice. ReportTtyPermissionProblem
 * does both once per path, sends the text to the diagnostic log and queues it for
 * TakeReportedPermissionHints to collect.
 */
#include "link/PermissionHint.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <set>
#include <vector>

#include "platform/DiagLog.h"

namespace kelvara {
namespace {

std::string UserName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // Falls back to the numeric uid, so the hint always names the user somehow.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
    return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
    std::vector<char> buffer(65536);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->gr_name;
    // An empty name sends PermissionHintText to its last branch, which advises asking the
    // administrator.
    return {};
}

// Whether the group database makes the user a member (as primary or supplementary group), which
// a new login session would pick up.
bool UserListedInGroup(const std::string& user, gid_t primary, gid_t gid) {
    if (primary == gid) return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // getgrouplist fails when the user has more groups than count allows and sets count to the
    // number needed, so the second call gets a buffer of that size.
    if (::getgrouplist(user.c_str(), primary, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(user.c_str(), primary, groups.data(), &count) < 0) return false;
    }
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

bool SessionHasGroup(gid_t gid) {
    if (::getegid() == gid) return true;
    // getgroups with size 0 returns how many supplementary groups this process has, which sizes
    // the buffer for the real call.
    int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    count = ::getgroups(count, groups.data());
    return count > 0 && std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

}  // namespace

std::string PermissionHintText(const TtyAccessFacts& f) {
    std::string board = f.description.empty() ? "The board" : "The board \"" + f.description + "\"";
    std::string text = board + " is attached as " + f.path + ", but user " + f.userName +
                       " may not open it (permission denied). ";
    // Joining the group only helps when it has both the read and write bits and is not root.
    if (!f.groupName.empty() && f.groupName != "root" && f.groupMayReadWrite) {
        // Listed in the group database but absent from this process's groups means the membership
        // is newer than the session.
        if (f.userListedInGroup && !f.sessionHasGroup) {
            return text + "The port belongs to group " + f.groupName + ", which " + f.userName +
                   " has joined after this session began: log out and log in again (or restart the computer).";
        }
        return text + "The port belongs to group " + f.groupName + ". Add yourself to it once with: sudo usermod -aG " +
               f.groupName + " $USER - then log out and log in again.";
    }
    return text + "The port's group" + (f.groupName.empty() ? "" : " (" + f.groupName + ")") +
           " may not use it either: ask the administrator to give the port to a group you are in (dialout on most systems).";
}

std::optional<TtyAccessFacts> ProbeTtyAccess(const std::string& path, const std::string& description) {
    // No facts when access is granted or fails for a reason other than EACCES; AT_EACCESS checks
    // with the effective IDs.
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0 || errno != EACCES) return std::nullopt;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    TtyAccessFacts facts;
    facts.path = path;
    facts.description = description;
    const uid_t uid = ::geteuid();
    facts.userName = UserName(uid);
    facts.groupName = GroupName(info.st_gid);
    facts.groupMayReadWrite = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    gid_t primary = ::getegid();
    // The primary group comes from the passwd entry, falling back to the effective group when that
    // lookup fails.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) primary = found->pw_gid;
    facts.userListedInGroup = UserListedInGroup(facts.userName, primary, info.st_gid);
    facts.sessionHasGroup = SessionHasGroup(info.st_gid);
    return facts;
}

namespace {
std::mutex hintsMutex;
std::vector<std::string> pendingHints;  // at most one per tty and run, so it stays small
}  // namespace

std::vector<std::string> TakeReportedPermissionHints() {
    std::lock_guard lock(hintsMutex);
    return std::exchange(pendingHints, {});
}

void ReportTtyPermissionProblem(const std::string& path, const std::string& description) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    {
        std::lock_guard lock(mutex);
        // The first check skips the probe for paths already reported; the probe itself then runs
        // without the lock.
        if (reported.count(path)) return;
    }
    auto facts = ProbeTtyAccess(path, description);
    if (!facts) return;
    {
        std::lock_guard lock(mutex);
        // Second check under the lock: of two threads that probed the same path, only the one
        // whose insert succeeds reports.
        if (!reported.insert(path).second) return;
    }
    const std::string hint = PermissionHintText(*facts);
    DiagLog::Send(hint);
    std::lock_guard lock(hintsMutex);
    pendingHints.push_back(hint);
}

}  // namespace kelvara
