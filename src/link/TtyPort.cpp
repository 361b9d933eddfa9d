/*
 * Implements SerialDevice over a tty file descriptor. OpenTtyPort opens and locks the path, sets
 * raw 8N1 with no flow control and reads that never wait, makes an eventfd, and only then builds a
 * TtyPort. Every operation goes through Run and the OperationGate, so once Release shuts the gate
 * new calls get kFtInvalidHandle. A Write or WaitForData blocked in poll is woken through the
 * eventfd. Attribute setters read, edit and write the whole termios2 struct under one mutex.
 */
#include "link/TtyPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>

#include "link/OperationGate.h"
#include "link/Termios2.h"
#include "link/PortBusy.h"
#include "link/TtyExclusive.h"

namespace kelvara {
namespace {

using Clock = std::chrono::steady_clock;

// Poll results that mean the tty can no longer be used: hang-up, error or an invalid descriptor.
constexpr short kGone = POLLHUP | POLLERR | POLLNVAL;

// Rounds up, so a deadline 0.4 ms away still gives 1 ms rather than 0; a deadline already passed
// gives 0.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

class TtyPort final : public SerialDevice {
public:
    TtyPort(int fd, int wakeFd, TtyPortOptions options)
        : fd_(fd), wakeFd_(wakeFd), options_(std::move(options)) {}

    ~TtyPort() override { Release(); }

    FtStatus ResetDevice() override {
        // A device reset maps to dropping both unread input and unsent output.
        return Run([&]() -> FtStatus { return tty::Flush(fd_, TCIOFLUSH) ? kFtOk : kFtIoError; });
    }

    FtStatus SetBaudRate(std::uint32_t rate) override {
        // Checked here because the lambda ignores SetRate's false result for 0.
        if (rate == 0)
            return kFtInvalidBaudRate;
        return ChangeAttributes([&](tty::Attributes* a) -> FtStatus { tty::SetRate(a, rate); return kFtOk; });
    }

    FtStatus SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity) override {
        // Example: wordLength 7, kStopBits2 and parity 2 give CS7 | CSTOPB | PARENB. Parity 0
        // leaves parity off, and values above 4 are refused here.
        if (wordLength < 5 || wordLength > 8 || (stopBits != kStopBits1 && stopBits != kStopBits2) || parity > 4)
            return kFtInvalidParameter;
        return ChangeAttributes([&](tty::Attributes* a) -> FtStatus {
            static constexpr unsigned kSizes[] = {CS5, CS6, CS7, CS8};
            // All framing bits are cleared first, so a bit from the previous setting, such as mark
            // parity's CMSPAR, cannot carry over.
            a->c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
            a->c_cflag |= kSizes[wordLength - 5];
            if (stopBits == kStopBits2)
                a->c_cflag |= CSTOPB;
            switch (parity) {
            case 1: a->c_cflag |= PARENB | PARODD; break;            // odd
            case 2: a->c_cflag |= PARENB; break;                     // even
            case 3: a->c_cflag |= PARENB | PARODD | CMSPAR; break;   // mark
            case 4: a->c_cflag |= PARENB | CMSPAR; break;            // space
            default: break;
            }
            return kFtOk;
        });
    }

    FtStatus SetFlowControl(std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff) override {
        if (mode != kFlowNone && mode != kFlowRtsCts && mode != kFlowDtrDsr && mode != kFlowXonXoff)
            return kFtInvalidParameter;
        return ChangeAttributes([&](tty::Attributes* a) -> FtStatus {
            // Both flow-control kinds are cleared before one is set, so switching modes never
            // leaves the old one active.
            a->c_cflag &= ~CRTSCTS;
            a->c_iflag &= ~(IXON | IXOFF | IXANY);
            if (mode == kFlowRtsCts) {
                a->c_cflag |= CRTSCTS;
            } else if (mode == kFlowXonXoff) {
                a->c_iflag |= IXON | IXOFF;
                a->c_cc[VSTART] = xon;
                a->c_cc[VSTOP] = xoff;
            }
            // A tty has no DTR/DSR handshake: that mode runs without flow control.
            return kFtOk;
        });
    }

    FtStatus SetChars(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {
        // Accepted with no effect, but still through Run so a closed port answers
        // kFtInvalidHandle.
        return Run([]() -> FtStatus { return kFtOk; });
    }

    FtStatus SetEventNotification(std::uint32_t) override { return Run([]() -> FtStatus { return kFtOk; }); }

    FtStatus SetDtr() override { return ModemLine(TIOCMBIS, TIOCM_DTR); }
    FtStatus ClrDtr() override { return ModemLine(TIOCMBIC, TIOCM_DTR); }
    FtStatus SetRts() override { return ModemLine(TIOCMBIS, TIOCM_RTS); }
    FtStatus ClrRts() override { return ModemLine(TIOCMBIC, TIOCM_RTS); }

    FtStatus SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override {
        return Run([&]() -> FtStatus {
            writeTimeoutMs_.store(writeMs, std::memory_order_relaxed);
            return kFtOk;  // reads never wait, so the read time-out has nothing to bound
        });
    }

    FtStatus SetLatencyTimer(std::uint8_t ms) override {
        return Run([&]() -> FtStatus {
            // An empty latencyFile and a missing file (ENOENT) both count as success; only other
            // open failures, a short write or a failing close give kFtIoError. Example: ms 16
            // writes the text "16\n".
            if (options_.latencyFile.empty())
                return kFtOk;
            const int fd = ::open(options_.latencyFile.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return errno == ENOENT ? kFtOk : kFtIoError;
            const std::string text = std::to_string(ms) + "\n";
            const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            return (::close(fd) == 0 && written) ? kFtOk : kFtIoError;
        });
    }

    FtStatus Purge(std::uint32_t mask) override {
        return Run([&]() -> FtStatus {
            const bool rx = mask & kPurgeRx, tx = mask & kPurgeTx;
            if (!rx && !tx)
                return kFtOk;
            // Example: a mask with only kPurgeRx flushes TCIFLUSH; both bits flush TCIOFLUSH.
            const int queue = rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH;
            return tty::Flush(fd_, queue) ? kFtOk : kFtIoError;
        });
    }

    FtStatus GetModemStatus(std::uint32_t* status) override {
        if (!status)
            return kFtInvalidParameter;
        return Run([&]() -> FtStatus {
            int lines = 0;
            // On a pseudo-terminal the call fails with ENOTTY or EINVAL, and the status reads as
            // all lines low instead of an error.
            if (::ioctl(fd_, TIOCMGET, &lines) != 0) {
                if (!tty::NoModemLines(errno))
                    return kFtIoError;
                lines = 0;
            }
            std::uint32_t bits = 0;
            if (lines & TIOCM_CTS) bits |= kModemCts;
            if (lines & TIOCM_DSR) bits |= kModemDsr;
            if (lines & TIOCM_RNG) bits |= 0x40;  // ring indicator
            if (lines & TIOCM_CAR) bits |= 0x80;  // carrier detect
            *status = bits;
            return kFtOk;
        });
    }

    FtStatus GetDeviceInfo(DeviceIdentity* identity) override {
        if (!identity)
            return kFtInvalidParameter;
        return Run([&]() -> FtStatus {
            *identity = options_.identity;
            return kFtOk;
        });
    }

    FtStatus GetStatus(std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* eventStatus) override {
        return Run([&]() -> FtStatus {
            // Gone is checked first, so a hung-up or detached device reports an error rather than
            // empty queues.
            if (Gone())
                return kFtIoError;
            int rx = 0, tx = 0;
            // TIOCINQ gives unread input bytes and TIOCOUTQ unsent output bytes; either failing
            // fails the whole call.
            if (::ioctl(fd_, TIOCINQ, &rx) != 0 || ::ioctl(fd_, TIOCOUTQ, &tx) != 0)
                return kFtIoError;
            if (rxBytes) *rxBytes = static_cast<std::uint32_t>(rx);
            if (txBytes) *txBytes = static_cast<std::uint32_t>(tx);
            if (eventStatus) *eventStatus = 0;
            return kFtOk;
        });
    }

    FtStatus Read(void* buffer, std::uint32_t count, std::uint32_t* bytesRead) override {
        // bytesRead is zeroed before Run, so a call refused on a closed port still leaves it at 0.
        if (!bytesRead || (count > 0 && !buffer))
            return kFtInvalidParameter;
        *bytesRead = 0;
        return Run([&]() -> FtStatus {
            if (count == 0)
                return kFtOk;
            ssize_t n;
            do {
                // The descriptor is non-blocking and VMIN and VTIME are 0, so read returns what is
                // queued at once. EAGAIN means nothing has arrived and gives 0 bytes with kFtOk.
                n = ::read(fd_, buffer, count);
            } while (n < 0 && errno == EINTR);
            if (n < 0)
                return (errno == EAGAIN || errno == EWOULDBLOCK) ? kFtOk : kFtIoError;
            *bytesRead = static_cast<std::uint32_t>(n);
            return kFtOk;
        });
    }

    // Like the chip library: what fits within the write time-out is written and reported in
    // bytesWritten; a time-out is not an error.
    FtStatus Write(const void* buffer, std::uint32_t count, std::uint32_t* bytesWritten) override {
        if (!bytesWritten || (count > 0 && !buffer))
            return kFtInvalidParameter;
        *bytesWritten = 0;
        return Run([&]() -> FtStatus {
            const auto* bytes = static_cast<const unsigned char*>(buffer);
            // The write time-out is read once per call, and the deadline covers all partial writes
            // together.
            const auto deadline = Clock::now() + std::chrono::milliseconds(writeTimeoutMs_.load(std::memory_order_relaxed));
            std::uint32_t done = 0;
            while (done < count) {
                // Each partial write advances done and updates bytesWritten, so a later error or
                // time-out still reports what went out.
                const ssize_t n = ::write(fd_, bytes + done, count - done);
                if (n > 0) {
                    done += static_cast<std::uint32_t>(n);
                    *bytesWritten = done;
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                // A return of 0 falls through to the wait, the same as EAGAIN.
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    return kFtIoError;
                // Example: with writeMs 1000 and an output queue that stays full, RemainingMs
                // reaches 0 after about a second. The loop then ends with kFtOk and bytesWritten
                // below count.
                const int left = RemainingMs(deadline);
                if (left == 0)
                    break;
                bool ready = false;
                // A wait that ends not ready, from a signal or the time-out, loops back to try the
                // write again. A wake from Close or a hang-up ends the write with that status.
                const FtStatus waited = WaitOn(POLLOUT, left, &ready);
                if (waited != kFtOk)
                    return waited;
            }
            return kFtOk;
        });
    }

    FtStatus WaitForData(std::uint32_t timeoutMs) override {
        return Run([&]() -> FtStatus {
            const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
            // poll takes an int, so the first wait is capped at 2^30 ms; later waits use the time
            // left to the deadline.
            int left = static_cast<int>(std::min<std::uint32_t>(timeoutMs, 1u << 30));
            for (;;) {
                bool ready = false;
                const FtStatus waited = WaitOn(POLLIN, left, &ready);
                // Returns on data, on any status other than kFtOk, or once the deadline has
                // passed; an interrupted poll waits again for the remainder. Example: timeoutMs 0
                // polls once and returns kFtOk.
                if (waited != kFtOk || ready || (left = RemainingMs(deadline)) == 0)
                    return waited;
            }
        });
    }

    FtStatus Close() override {
        // The destructor also calls Release; the descriptors are closed only by the call whose
        // ShutAndDrain returns true.
        Release();
        return kFtOk;  // close() gives the descriptor back even when it reports an error
    }

private:
    template <typename Body>
    FtStatus Run(Body body) {
        // The pass lives until body returns. When the gate is shut, Enter yields an empty pass and
        // the call is refused.
        auto pass = gate_.Enter();
        if (!pass)
            return kFtInvalidHandle;
        return body();
    }

    template <typename Change>
    FtStatus ChangeAttributes(Change change) {
        return Run([&]() -> FtStatus {
            // The mutex spans the get, edit and set, so two setters on different threads cannot
            // each read the old struct and overwrite the other's change.
            std::lock_guard lock(attributesMutex_);
            tty::Attributes a{};
            if (!tty::GetAttributes(fd_, &a))
                return kFtIoError;
            const FtStatus status = change(&a);
            if (status != kFtOk)
                return status;
            return tty::SetAttributes(fd_, a) ? kFtOk : kFtIoError;
        });
    }

    FtStatus ModemLine(unsigned long request, int line) {
        return Run([&]() -> FtStatus {
            // TIOCMBIS and TIOCMBIC take the line mask by address; a pseudo-terminal's failure
            // counts as success.
            if (::ioctl(fd_, request, &line) == 0 || tty::NoModemLines(errno))
                return kFtOk;
            return kFtIoError;
        });
    }

    bool Gone() {
        // A zero-timeout poll only to read revents; an interrupted poll is not taken as gone.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) < 0 && errno != EINTR)
            return true;
        if (p.revents & kGone)
            return true;
        // When set, stillAttached is consulted after the tty itself looks present.
        return options_.stillAttached && !options_.stillAttached();
    }

    // Waits for `events` on the tty (ready), a signal or the time-out (kFtOk, not ready), the
    // wake-up of Close (kFtInvalidHandle) or a hang-up (kFtIoError).
    FtStatus WaitOn(short events, int timeoutMs, bool* ready) {
        // The eventfd is polled alongside the tty, and its event is checked first, so a wake from
        // Release wins over any tty result.
        pollfd p[2] = {{fd_, events, 0}, {wakeFd_, POLLIN, 0}};
        const int n = ::poll(p, 2, timeoutMs);
        if (n < 0)
            return errno == EINTR ? kFtOk : kFtIoError;
        if (p[1].revents)
            return kFtInvalidHandle;
        if (p[0].revents & kGone)
            return kFtIoError;
        *ready = n > 0;
        return kFtOk;
    }

    void Release() {
        // The callback writes 1 to the eventfd, which makes any poll in WaitOn return
        // kFtInvalidHandle.
        const bool first = gate_.ShutAndDrain([this] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
        });
        if (!first)
            return;
        tty::CloseExclusive(fd_);
        ::close(wakeFd_);
    }

    const int fd_;
    const int wakeFd_;
    const TtyPortOptions options_;
    OperationGate gate_;
    std::mutex attributesMutex_;
    // 1000 ms until SetTimeouts is called; atomic because Write reads it without the attributes
    // mutex.
    std::atomic<std::uint32_t> writeTimeoutMs_{1000};
};

}  // namespace

FtStatus OpenTtyPort(const std::string& path, TtyPortOptions options, std::shared_ptr<SerialDevice>* device) {
    if (!device)
        return kFtInvalidParameter;
    const int fd = tty::OpenExclusive(path);
    if (fd < 0) {
        const int error = errno;
        // EBUSY: another opener set TIOCEXCL; EWOULDBLOCK: another opener's flock.
        if (error == EBUSY || error == EWOULDBLOCK) ReportTtyBusy(path, options.identity.description);
        // Example: a removed /dev/ttyUSB0 gives ENOENT and kFtDeviceNotFound. A port flocked by
        // another process gives EWOULDBLOCK, is passed to ReportTtyBusy and returns
        // kFtDeviceNotOpened.
        return (error == ENOENT || error == ENXIO || error == ENODEV) ? kFtDeviceNotFound : kFtDeviceNotOpened;
    }

    FtStatus status = kFtOk;
    pollfd p{fd, POLLIN, 0};
    tty::Attributes a{};
    // A zero-timeout poll catches a hang-up that is already present at open.
    if (::poll(&p, 1, 0) < 0 || (p.revents & kGone)) {
        status = kFtDeviceNotFound;  // a pseudo-terminal whose master is already gone
    } else if (!tty::GetAttributes(fd, &a)) {
        status = kFtDeviceNotOpened;
    } else {
        // Start as a freshly reset chip would: 8 data bits, no parity, one stop bit, no flow
        // control (a pseudo-terminal starts with XON/XOFF on, which would eat 0x11 and 0x13).
        tty::MakeRaw(&a);
        a.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
        a.c_cflag |= CS8;
        a.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
        // VMIN 0 and VTIME 0 make read return at once with whatever is queued, which Read relies
        // on.
        tty::SetReadTiming(&a, 0, 0);
        if (!tty::SetAttributes(fd, a))
            status = kFtDeviceNotOpened;
    }
    // Made only once the port is set up; non-blocking, so the wake write in Release never stalls.
    const int wakeFd = status == kFtOk ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
    if (status == kFtOk && wakeFd < 0)
        status = kFtInsufficientResources;
    // Every failure after the open goes through CloseExclusive, dropping TIOCEXCL and the flock
    // with the descriptor.
    if (status != kFtOk) {
        tty::CloseExclusive(fd);
        return status;
    }
    // The busy mark for this path is cleared only after a fully successful open.
    ClearTtyBusy(path);
    *device = std::make_shared<TtyPort>(fd, wakeFd, std::move(options));
    return kFtOk;
}

}  // namespace kelvara
