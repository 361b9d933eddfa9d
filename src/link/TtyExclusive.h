#pragma once
// Taking a tty for ourselves alone. TIOCEXCL keeps other openers out, but not root, so an flock
// is taken as well: every Kelvara process (and any other program that locks) sees the port busy.
#include <string>

namespace kelvara::tty {

// Opens for reading and writing, non-blocking, close-on-exec, never as our controlling terminal,
// then locks it. -1 when it cannot be opened, is not a tty, or is held by someone else.
int OpenExclusive(const std::string& path);

// Clears TIOCEXCL first (a pseudo-terminal's slave keeps the flag after its last close while the
// master lives, which would keep everyone but root out), then closes. The result of close().
int CloseExclusive(int fd);

// True when the path opens and can be locked right now; nothing is kept open.
bool CanOpenExclusive(const std::string& path);

}  // namespace kelvara::tty
