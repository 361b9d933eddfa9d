/*
 * Tests the backend that finds a chip by scanning a fake sysfs USB tree and opens one of its
 * channels through a fake libftdi, which records each library call as text. Most tests add devices
 * to the fake bus, then open by description, serial number or location. Each open is checked for
 * its status, the exact call sequence, and how many library contexts were created or are still
 * alive. Together the tests require sysfs matching first, a context only for a free channel of a
 * matching chip, and that context freed again on failure or close. The last test starts the real
 * library without hardware.
 */
#include <gtest/gtest.h>

#include "FakeFtdi.h"
#include "support/FakeUsbBusSysfs.h"
#include "link/libftdi/DirectUsbBackend.h"

namespace kelvara {
namespace {

using testing::FakeFtdiLibrary;
using testing::FakeUsbBusSysfs;

class DirectUsbBackendTest : public ::testing::Test {
protected:
    // The backend sees the fake sysfs root and the shared fake library, so every library call it
    // makes is recorded; a root without a USB tree yields null, as NoUsbBusMeansNoBackend shows.
    void SetUp() override {
        lib_ = std::make_shared<FakeFtdiLibrary>();
        backend_ = MakeDirectUsbBackend(DirectUsbOptions{sysfs_.Root(), lib_, 4096});
        ASSERT_NE(backend_, nullptr);
    }

    // Dropping the previous device first means a null device_ after a failed open shows the
    // backend handed out nothing, rather than a handle left from an earlier case.
    FtStatus Open(const std::string& address, std::uint32_t location, OpenMode mode) {
        device_.reset();
        return backend_->Open(address, location, mode, &device_);
    }

    FakeUsbBusSysfs sysfs_;
    std::shared_ptr<FakeFtdiLibrary> lib_;
    std::unique_ptr<Backend> backend_;
    std::shared_ptr<SerialDevice> device_;
};

TEST_F(DirectUsbBackendTest, NoChipMeansNoLibraryContextAtAll) {
    // Only the vendor and product decide a match: this device carries the right description and is
    // still found neither by description nor by location, and no context is made for it.
    sysfs_.Add({.name = "1-2", .vendor = "046d", .product = "c52b", .productName = "KM7240 A", .devpath = "2"});
    EXPECT_EQ(Open("KM7240 A", 0, kOpenByDescription), kFtDeviceNotFound);
    EXPECT_EQ(Open("", 0x12, kOpenByLocation), kFtDeviceNotFound);
    EXPECT_EQ(lib_->ContextsCreated(), 0);
    EXPECT_EQ(device_, nullptr);
}

TEST_F(DirectUsbBackendTest, OpensTheNamedChannelOfTheMatchingChip) {
    sysfs_.Add({.name = "1-1.4", .productName = "KM7240", .serial = "FT4XYZ", .bus = "1", .devpath = "1.4"});
    struct Case { const char* address; std::uint32_t location; OpenMode mode; const char* calls; const char* description; };
    // One chip reached four ways: a description ending in the channel letter, the serial with that
    // letter appended, or location 0x114, which reaches channel A at bus 1 ports 1.4. Each open
    // selects the interface before OpenDevice, then sets read and write timeouts of 500 and 300
    // ms. The reported description names the opened channel even when the open was by serial.
    const Case cases[] = {
        {"KM7240 A", 0, kOpenByDescription,
         "New SetInterface(A) OpenDevice(0403:6010 bus 1 ports 1.4) SetReadTimeout(500) SetWriteTimeout(300)", "KM7240 A"},
        {"KM7240 B", 0, kOpenByDescription,
         "New SetInterface(B) OpenDevice(0403:6010 bus 1 ports 1.4) SetReadTimeout(500) SetWriteTimeout(300)", "KM7240 B"},
        {"FT4XYZB", 0, kOpenBySerialNumber,
         "New SetInterface(B) OpenDevice(0403:6010 bus 1 ports 1.4) SetReadTimeout(500) SetWriteTimeout(300)", "KM7240 B"},
        {"", 0x114, kOpenByLocation,
         "New SetInterface(A) OpenDevice(0403:6010 bus 1 ports 1.4) SetReadTimeout(500) SetWriteTimeout(300)", "KM7240 A"},
    };
    for (const auto& c : cases) {
        lib_->ClearCalls();
        ASSERT_EQ(Open(c.address, c.location, c.mode), kFtOk) << c.address;
        ASSERT_NE(device_, nullptr);
        EXPECT_EQ(lib_->CallsText(), c.calls) << c.address;
        DeviceIdentity info;
        ASSERT_EQ(device_->GetDeviceInfo(&info), kFtOk);
        EXPECT_STREQ(info.description, c.description);
        EXPECT_EQ(device_->Close(), kFtOk);
        // Close must free the context, so no context outlives its device from one case to the
        // next.
        EXPECT_EQ(lib_->ContextsAlive(), 0);
    }
}

TEST_F(DirectUsbBackendTest, LeavesAChannelAKernelDriverHoldsAlone) {
    // Interface 0 is held by a kernel driver and interface 1 is not, so only channel B may open.
    sysfs_.Add({.name = "1-1.4", .productName = "KM7240", .serial = "FT4XYZ", .interfaceHeld = {true, false}});
    // A held channel fails with DeviceNotOpened before any library context exists, and the chip's
    // other channel still opens.
    EXPECT_EQ(Open("KM7240 A", 0, kOpenByDescription), kFtDeviceNotOpened);
    EXPECT_EQ(lib_->ContextsCreated(), 0);   // not even probed
    EXPECT_EQ(Open("KM7240 B", 0, kOpenByDescription), kFtOk);
    EXPECT_EQ(device_->Close(), kFtOk);
}

TEST_F(DirectUsbBackendTest, AChipThatWillNotOpenIsReleasedAgain) {
    sysfs_.Add({.name = "2-3", .product = "6001", .productName = "KM7240 A", .bus = "2", .devpath = "3",
                .interfaceHeld = {false}});
    // The injected failure makes OpenDevice return -4.
    lib_->FailWith("OpenDevice", -4);   // libftdi: unable to open (no permission on the USB node)
    EXPECT_EQ(Open("KM7240 A", 0, kOpenByDescription), kFtDeviceNotOpened);
    EXPECT_EQ(device_, nullptr);
    // The context made for the attempt is freed again, so a failed open leaks nothing.
    EXPECT_EQ(lib_->CallsText(), "New SetInterface(A) OpenDevice(0403:6001 bus 2 ports 3) Free");
    EXPECT_EQ(lib_->ContextsAlive(), 0);
}

TEST_F(DirectUsbBackendTest, NoUsbBusMeansNoBackend) {
    EXPECT_EQ(MakeDirectUsbBackend(DirectUsbOptions{"/nonexistent-sysfs", lib_, 4096}), nullptr);
}

// The real library, without hardware: a context starts and stops cleanly and finds nothing at
// an address where no chip is. Skipped where libusb cannot start (no USB in a container).
TEST(Libftdi, RealContextFindsNoChipWhereThereIsNone) {
    // MakeLibftdi is null in a build without libftdi1, and NewContext is null where libusb cannot
    // start; either case skips rather than fails.
    auto library = MakeLibftdi();
    if (!library) GTEST_SKIP() << "built without libftdi1";
    auto context = library->NewContext();
    if (!context) GTEST_SKIP() << "libusb cannot start on this machine (no USB subsystem)";
    EXPECT_GE(context->SetInterface(0), 0);
    // No chip sits at bus 250 ports 15.15.15, so OpenDevice must return a negative libftdi code.
    EXPECT_LT(context->OpenDevice(UsbDeviceAddress{0x0403, 0x6010, 250, {15, 15, 15}}), 0);
}

}  // namespace
}  // namespace kelvara
