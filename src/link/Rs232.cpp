#include "link/Rs232.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include "link/Termios2.h"
#include "link/TtyExclusive.h"

namespace Rs232 {
namespace {

namespace tty = kelvara::tty;

// What a port had before we opened it.
struct SavedPort {
    tty::Attributes attributes{};
    int modemLines = 0;
    bool hasModemLines = false;
};

// Per port, so that opening a second port cannot make the first one's close put back the
// wrong settings.
std::mutex gMutex;
std::map<PortHandle, SavedPort> gSaved;

bool SetLine(int fd, int line, bool on) {
    const int request = on ? TIOCMBIS : TIOCMBIC;
    return ::ioctl(fd, request, &line) == 0 || tty::NoModemLines(errno);
}

void ApplyFraming(tty::Attributes* a, std::uint8_t byteSize, std::uint8_t parity, std::uint8_t stopBits) {
    static constexpr unsigned kSizes[] = {CS5, CS6, CS7, CS8};
    a->c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    a->c_cflag |= kSizes[std::clamp<int>(byteSize, 5, 8) - 5];
    if (stopBits != 0)
        a->c_cflag |= CSTOPB;
    switch (parity) {
    case 1: a->c_cflag |= PARENB | PARODD; break;
    case 2: a->c_cflag |= PARENB; break;
    case 3: a->c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: a->c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
}

bool Configure(int fd, std::uint32_t baudRate, const std::optional<LineSettings>& settings,
               const std::optional<PortTimeouts>& timeouts) {
    tty::Attributes a{};
    if (!tty::GetAttributes(fd, &a))
        return false;
    bool dtrOn = false, rtsOn = true;
    if (settings) {
        if (!tty::SetRate(&a, settings->baudRate))
            return false;
        ApplyFraming(&a, settings->byteSize, settings->parity, settings->stopBits);
        a.c_cflag &= ~CRTSCTS;
        a.c_iflag &= ~(IXON | IXOFF);
        if (settings->rtsCtsFlow) a.c_cflag |= CRTSCTS;
        if (settings->xonXoffOut) a.c_iflag |= IXON;
        if (settings->xonXoffIn) a.c_iflag |= IXOFF;
        a.c_cc[VSTART] = settings->xonChar;
        a.c_cc[VSTOP] = settings->xoffChar;
        dtrOn = settings->dtrOn;
        rtsOn = settings->rtsOn;
    } else {
        // The port's own flow control (CRTSCTS, IXON, IXOFF) stays as it was.
        if (!tty::SetRate(&a, baudRate))
            return false;
        ApplyFraming(&a, 8, 0, 0);
    }
    tty::MakeRaw(&a);  // keeps INPCK, the port's own parity check

    const PortTimeouts t = timeouts.value_or(PortTimeouts{});
    const std::uint32_t tenths = std::min<std::uint32_t>((t.readFirstByteMs + 99) / 100, 255);
    tty::SetReadTiming(&a, t.readMinBytes, static_cast<std::uint8_t>(tenths));

    return tty::SetAttributes(fd, a) && SetLine(fd, TIOCM_DTR, dtrOn) && SetLine(fd, TIOCM_RTS, rtsOn);
}

}  // namespace

std::string NativePortPath(const std::string& name) {
    if (name.empty() || name.front() == '/')
        return name;
    return "/dev/" + name;
}

bool PortExists(const std::string& path) {
    return !path.empty() && kelvara::tty::CanOpenExclusive(path);
}

PortHandle OpenPort(const std::string& path, std::uint32_t baudRate, const std::optional<LineSettings>& settings,
                    const std::optional<PortTimeouts>& timeouts) {
    if (path.empty())
        return kInvalidPortHandle;
    const int fd = tty::OpenExclusive(path);
    if (fd < 0)
        return kInvalidPortHandle;

    SavedPort saved;
    bool ok = tty::GetAttributes(fd, &saved.attributes);
    if (ok) {
        saved.hasModemLines = ::ioctl(fd, TIOCMGET, &saved.modemLines) == 0;
        ok = saved.hasModemLines || tty::NoModemLines(errno);
    }
    // Opened non-blocking so that a port without carrier does not hang the open; reads are
    // bounded by VMIN/VTIME from now on.
    const int flags = ok ? ::fcntl(fd, F_GETFL) : -1;
    ok = ok && flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    ok = ok && Configure(fd, baudRate, settings, timeouts) && tty::Flush(fd, TCIOFLUSH);
    if (!ok) {
        tty::CloseExclusive(fd);
        return kInvalidPortHandle;
    }
    std::lock_guard lock(gMutex);
    gSaved[fd] = saved;
    return fd;
}

bool ClosePort(PortHandle handle) {
    std::lock_guard lock(gMutex);
    const auto it = gSaved.find(handle);
    if (it == gSaved.end())
        return false;  // not a port we opened (or already closed): its descriptor is not ours
    const SavedPort& saved = it->second;
    if (!tty::SetAttributes(handle, saved.attributes))
        return false;
    if (saved.hasModemLines) {
        int lines = saved.modemLines & (TIOCM_DTR | TIOCM_RTS);
        int current = 0;
        if (::ioctl(handle, TIOCMGET, &current) != 0)
            return false;
        lines |= current & ~(TIOCM_DTR | TIOCM_RTS);
        if (::ioctl(handle, TIOCMSET, &lines) != 0)
            return false;
    }
    gSaved.erase(it);
    tty::CloseExclusive(handle);  // the descriptor is released even when close() reports an error
    return true;
}

bool PurgePort(PortHandle handle) {
    return handle >= 0 && tty::Flush(handle, TCIOFLUSH);
}

}  // namespace Rs232
