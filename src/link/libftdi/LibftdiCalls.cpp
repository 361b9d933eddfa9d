// The one file that talks to libftdi1 itself; everything above it sees FtdiCalls.h.
#include "link/libftdi/FtdiCalls.h"

#ifdef KELVARA_HAVE_LIBFTDI
#include <ftdi.h>
#include <libusb.h>

#include <algorithm>

namespace kelvara {
namespace {

// Owns one ftdi_context; each override passes its arguments straight to the matching libftdi call
// on that context and returns the library's result unchanged.
class LibftdiContext final : public FtdiContext {
public:
    explicit LibftdiContext(ftdi_context* ctx) : ctx_(ctx) {}
    ~LibftdiContext() override { ftdi_free(ctx_); }   // closes the device too when still open

    int SetInterface(int channel) override {
        // Channel 0 gives INTERFACE_A, and channel n the n-th enumerator after it.
        return ftdi_set_interface(ctx_, static_cast<ftdi_interface>(INTERFACE_A + channel));
    }

    // Lists every device with the address's vendor and product IDs, then opens the first whose bus
    // number and whole port path both equal the address's. Example: bus 1, ports {1, 4} matches
    // only a device on bus 1 that reports ports 1 then 4.
    int OpenDevice(const UsbDeviceAddress& address) override {
        ftdi_device_list* list = nullptr;
        int found = ftdi_usb_find_all(ctx_, &list, address.vendorId, address.productId);
        // A failed search returns its own negative code as it is.
        if (found < 0) return found;
        // Stays the result when no listed device sits at the address.
        int result = LIBUSB_ERROR_NO_DEVICE;
        for (ftdi_device_list* entry = list; entry != nullptr; entry = entry->next) {
            if (libusb_get_bus_number(entry->dev) != address.bus) continue;
            std::uint8_t ports[8] = {};
            // depth is the number of ports written, at most 8, or negative when the path cannot be
            // read or does not fit.
            int depth = libusb_get_port_numbers(entry->dev, ports, sizeof ports);
            // Length is checked first so std::equal reads only entries the library filled; a path
            // that is a prefix of the other never matches.
            if (depth < 0 || static_cast<std::size_t>(depth) != address.ports.size() ||
                !std::equal(address.ports.begin(), address.ports.end(), ports)) {
                continue;
            }
            // Only the first matching entry is opened; its result, success or a negative code, is
            // what the caller gets.
            result = ftdi_usb_open_dev(ctx_, entry->dev);
            break;
        }
        // The list is freed whether or not a device was opened.
        ftdi_list_free(&list);
        return result;
    }

    int CloseDevice() override { return ftdi_usb_close(ctx_); }
    int ResetDevice() override { return ftdi_usb_reset(ctx_); }
    int SetBaudRate(int rate) override { return ftdi_set_baudrate(ctx_, rate); }
    int SetLineProperty(int bits, int stopBits, int parity) override {
        return ftdi_set_line_property(ctx_, static_cast<ftdi_bits_type>(bits),
                                      static_cast<ftdi_stopbits_type>(stopBits),
                                      static_cast<ftdi_parity_type>(parity));
    }
    int SetFlowControl(int mode) override { return ftdi_setflowctrl(ctx_, mode); }
    int SetFlowControlXonXoff(std::uint8_t xon, std::uint8_t xoff) override {
        return ftdi_setflowctrl_xonxoff(ctx_, xon, xoff);
    }
    int SetEventChar(std::uint8_t ch, std::uint8_t enable) override { return ftdi_set_event_char(ctx_, ch, enable); }
    int SetErrorChar(std::uint8_t ch, std::uint8_t enable) override { return ftdi_set_error_char(ctx_, ch, enable); }
    int SetDtr(int state) override { return ftdi_setdtr(ctx_, state); }
    int SetRts(int state) override { return ftdi_setrts(ctx_, state); }
    int SetLatencyTimer(std::uint8_t ms) override { return ftdi_set_latency_timer(ctx_, ms); }
    int Flush(FtdiFlush which) override {
        switch (which) {
            case FtdiFlush::Rx: return ftdi_tciflush(ctx_);
            case FtdiFlush::Tx: return ftdi_tcoflush(ctx_);
            case FtdiFlush::Both: break;
        }
        // Both, and any value not handled above, flush both directions.
        return ftdi_tcioflush(ctx_);
    }
    int PollModemStatus(std::uint16_t* status) override {
        // Read into the library's own type, then copied out; *status is written even when the call
        // fails, holding 0 unless the library set value.
        unsigned short value = 0;
        int result = ftdi_poll_modem_status(ctx_, &value);
        *status = value;
        return result;
    }
    int ReadData(std::uint8_t* buffer, int size) override { return ftdi_read_data(ctx_, buffer, size); }
    int WriteData(const std::uint8_t* buffer, int size) override { return ftdi_write_data(ctx_, buffer, size); }
    // Plain field stores with no library call; they apply to transfers started afterwards.
    void SetReadTimeout(int ms) override { ctx_->usb_read_timeout = ms; }
    void SetWriteTimeout(int ms) override { ctx_->usb_write_timeout = ms; }

private:
    ftdi_context* ctx_;
};

class Libftdi final : public FtdiLibrary {
public:
    // nullptr when ftdi_new fails, so callers must check; otherwise the returned wrapper owns the
    // context and frees it.
    std::unique_ptr<FtdiContext> NewContext() override {
        ftdi_context* ctx = ftdi_new();
        if (ctx == nullptr) return nullptr;
        // libusb then detaches a kernel driver only for the interface we claim and attaches it
        // again when the interface is released in ftdi_usb_close. The backend opens only chips
        // that no kernel driver holds, so this is the safety net for a race with the driver.
        ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
        return std::make_unique<LibftdiContext>(ctx);
    }
};

}  // namespace

std::shared_ptr<FtdiLibrary> MakeLibftdi() { return std::make_shared<Libftdi>(); }

}  // namespace kelvara

#else

namespace kelvara {
// Without libftdi1 there is no library object, and callers get nullptr.
std::shared_ptr<FtdiLibrary> MakeLibftdi() { return nullptr; }
}  // namespace kelvara

#endif
