/*
 * Thin wrappers over the kernel's termios2 ioctls. They read and write a port's attributes, edit a
 * copy in memory (raw mode, bit rate, read timing), flush queues and classify modem-line errors.
 * The editing functions only change the struct, so nothing reaches the port until SetAttributes is
 * called with it.
 */
#include "link/Termios2.h"

#include <cerrno>

namespace kelvara::tty {
namespace {

struct RateConstant {
    std::uint32_t rate;
    unsigned int code;
};

// Rates that have a standard Bxxx constant; any other non-zero rate is set through BOTHER with the
// exact number in c_ispeed and c_ospeed.
constexpr RateConstant kRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Retries while a signal interrupts the call; any other failure returns with errno as the kernel
// left it.
int Ioctl(int fd, unsigned long request, void* arg) {
    int result;
    do {
        result = ::ioctl(fd, request, arg);
    } while (result < 0 && errno == EINTR);
    return result;
}

}  // namespace

bool GetAttributes(int fd, Attributes* attributes) {
    return Ioctl(fd, TCGETS2, attributes) == 0;
}

bool SetAttributes(int fd, const Attributes& attributes) {
    // ioctl takes a non-const pointer, so a local copy is passed and the caller's struct is never
    // written.
    Attributes copy = attributes;
    return Ioctl(fd, TCSETS2, &copy) == 0;
}

void MakeRaw(Attributes* a) {
    a->c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IMAXBEL);
    a->c_oflag &= ~OPOST;
    a->c_lflag &= ~(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    a->c_cflag |= CREAD | CLOCAL;
}

bool SetRate(Attributes* a, std::uint32_t rate) {
    if (rate == 0)
        return false;
    // Example: 9600 matches the B9600 entry; 250000 matches none and stays BOTHER, carried exactly
    // in the speed fields below.
    unsigned int code = BOTHER;
    for (const auto& entry : kRates) {
        if (entry.rate == rate)
            code = entry.code;
    }
    // Both the output speed field (CBAUD) and the input speed field (CBAUD shifted by IBSHIFT) are
    // cleared and set to the same code, so input and output always run at one rate.
    a->c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    a->c_cflag |= code | (code << IBSHIFT);
    a->c_ispeed = rate;
    a->c_ospeed = rate;
    return true;
}

void SetReadTiming(Attributes* a, std::uint8_t minBytes, std::uint8_t tenths) {
    a->c_cc[VMIN] = minBytes;
    a->c_cc[VTIME] = tenths;
}

// TCFLSH takes the queue selector as an integer rather than through a pointer, which is why it
// does not go through Ioctl above.
bool Flush(int fd, int queue) {
    int result;
    do {
        result = ::ioctl(fd, TCFLSH, queue);
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

bool NoModemLines(int error) {
    return error == ENOTTY || error == EINVAL;
}

}  // namespace kelvara::tty
