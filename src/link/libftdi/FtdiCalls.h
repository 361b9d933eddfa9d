#pragma once
// The libftdi calls the direct-USB backend makes, behind an interface of our own, so that the
// tests can put a recording fake where the library sits. Each method is one library call (only
// OpenDevice is the few calls that find one device and open it) and returns the library's own
// result: >= 0 success, a negative libftdi or libusb code on failure. Not thread-safe: the owner
// serialises every call on one context.
#include <cstdint>
#include <memory>
#include <vector>

namespace kelvara {

// Where a chip sits on the bus, as sysfs and libusb both report it.
struct UsbDeviceAddress {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint8_t bus = 0;
    std::vector<std::uint8_t> ports;   // from the root hub down: {1, 4} for devpath "1.4"
};

enum class FtdiFlush { Rx, Tx, Both };

// libusb codes the backend tells apart; every other negative result counts as a failed device.
enum : int {
    kUsbErrorTimeout = -7,
    kUsbErrorInterrupted = -10,
};

class FtdiContext {
public:
    virtual ~FtdiContext() = default;   // ftdi_free

    virtual int SetInterface(int channel) = 0;                       // ftdi_set_interface, 0 = A
    virtual int OpenDevice(const UsbDeviceAddress& address) = 0;     // ftdi_usb_find_all, ftdi_usb_open_dev
    virtual int CloseDevice() = 0;                                   // ftdi_usb_close
    virtual int ResetDevice() = 0;                                   // ftdi_usb_reset
    virtual int SetBaudRate(int rate) = 0;                           // ftdi_set_baudrate
    // bits 7 or 8; stop bits 0 one, 1 one and a half, 2 two; parity 0 none, 1 odd, 2 even,
    // 3 mark, 4 space (the values of libftdi's enumerations).
    virtual int SetLineProperty(int bits, int stopBits, int parity) = 0;   // ftdi_set_line_property
    virtual int SetFlowControl(int mode) = 0;                        // ftdi_setflowctrl: 0, 0x100, 0x200
    virtual int SetFlowControlXonXoff(std::uint8_t xon, std::uint8_t xoff) = 0;   // ftdi_setflowctrl_xonxoff
    virtual int SetEventChar(std::uint8_t ch, std::uint8_t enable) = 0;      // ftdi_set_event_char
    virtual int SetErrorChar(std::uint8_t ch, std::uint8_t enable) = 0;      // ftdi_set_error_char
    virtual int SetDtr(int state) = 0;                               // ftdi_setdtr
    virtual int SetRts(int state) = 0;                               // ftdi_setrts
    virtual int SetLatencyTimer(std::uint8_t ms) = 0;                // ftdi_set_latency_timer
    virtual int Flush(FtdiFlush which) = 0;                          // ftdi_tciflush, _tcoflush, _tcioflush
    virtual int PollModemStatus(std::uint16_t* status) = 0;          // ftdi_poll_modem_status
    virtual int ReadData(std::uint8_t* buffer, int size) = 0;        // ftdi_read_data
    virtual int WriteData(const std::uint8_t* buffer, int size) = 0; // ftdi_write_data
    // The context's USB transfer time-outs (its usb_read_timeout and usb_write_timeout fields).
    virtual void SetReadTimeout(int ms) = 0;
    virtual void SetWriteTimeout(int ms) = 0;
};

class FtdiLibrary {
public:
    virtual ~FtdiLibrary() = default;
    // ftdi_new, set up so that a kernel driver the open had to detach is attached again on close.
    // nullptr when the library cannot start (no USB on this machine).
    virtual std::unique_ptr<FtdiContext> NewContext() = 0;
};

// The real library; nullptr in a build without libftdi1.
std::shared_ptr<FtdiLibrary> MakeLibftdi();

}  // namespace kelvara
