/*
 * Tests the sysfs scan for USB serial ttys. LocationOf packs a bus number and a dotted port path
 * into one number, while ChannelDescription and ChannelSerial add a channel letter only when a
 * chip has several channels. ListUsbTtys walks a FakeTtySysfs tree built in the test, which checks
 * which entries are kept, their order and the fields filled for each.
 */
#include "link/SysfsUsbTty.h"

#include <gtest/gtest.h>

#include "support/FakeTtySysfs.h"

namespace kelvara::test {
namespace {

TEST(SysfsUsbTtyTest, LocationIsBusThenOneHexDigitPerPort) {
    struct Case {
        const char* busnum;
        const char* devpath;
        std::uint32_t location;
    };
    // Each hex digit is one port after the bus, and the bus takes as many digits as it needs: bus
    // 3 with path 2.1.15 gives 3, 2, 1, F, so 0x321F, and bus 12 gives 0xC1. A port over 15, an
    // empty segment, a bus that is not a number, an empty path or a seventh port gives 0;
    // whitespace and newlines around either text are accepted.
    for (const Case& c : {Case{"1", "1.4", 0x114}, Case{"1", "1", 0x11}, Case{"3", "2.1.15", 0x321F},
                          Case{"12", "1", 0xC1}, Case{" 2\n", "3.3\n", 0x233}, Case{"1", "16", 0},
                          Case{"1", "1..2", 0}, Case{"x", "1", 0}, Case{"1", "", 0},
                          Case{"255", "1.2.3.4.5.6", 0xFF123456}, Case{"255", "1.2.3.4.5.6.7", 0}}) {
        SCOPED_TRACE(std::string(c.busnum) + " " + c.devpath);
        EXPECT_EQ(LocationOf(c.busnum, c.devpath), c.location);
    }
}

TEST(SysfsUsbTtyTest, ChannelLetterOnlyForMultiChannelChips) {
    EXPECT_EQ(ChannelDescription("KM7240", 0, 2), "KM7240 A");
    EXPECT_EQ(ChannelDescription("KM7240", 1, 2), "KM7240 B");
    EXPECT_EQ(ChannelDescription("KM7240", 3, 4), "KM7240 D");
    // With one channel, a description that already ends in a letter is left as it is.
    EXPECT_EQ(ChannelDescription("KM7240 A", 0, 1), "KM7240 A");
    EXPECT_EQ(ChannelSerial("KV12345", 1, 2), "KV12345B");
    EXPECT_EQ(ChannelSerial("KV12345", 0, 1), "KV12345");
}

TEST(SysfsUsbTtyTest, ListsUsbTtysWithTheirChipNames) {
    FakeTtySysfs sysfs;
    sysfs.AddChip({"usb1/1-1/1-1.4", "KM7240", "KV12345", "1", "1.4", 2});
    sysfs.AddTty("usb1/1-1/1-1.4", 0, "ttyUSB0", true);
    sysfs.AddTty("usb1/1-1/1-1.4", 1, "ttyUSB1", false);
    sysfs.AddChip({"usb3/3-2", "USB Serial", "A9XYZ", "3", "2", 1, "0403", "6001"});
    sysfs.AddTty("usb3/3-2", 0, "ttyUSB10", false);
    // The tty without a USB parent and the link into a missing device both drop out, leaving three
    // entries.
    sysfs.root().Write("class/tty/ttyS0/dev", "4:64\n");                    // not USB-serial
    sysfs.AddTtyLink("ttyUSB2", sysfs.root().path() / "devices" / "gone");  // dangling link

    const std::vector<UsbTty> ttys = ListUsbTtys(sysfs.str());
    ASSERT_EQ(ttys.size(), 3u);
    EXPECT_EQ(ttys[0].ttyName, "ttyUSB0");
    EXPECT_EQ(ttys[0].description, "KM7240 A");
    EXPECT_EQ(ttys[0].serialNumber, "KV12345A");
    EXPECT_EQ(ttys[0].location, 0x114u);
    // AddChip gave no vendor and product for this chip, so the id comes from the fake's defaults;
    // the second chip's "0403" and "6001" show up as 0x04036001.
    EXPECT_EQ(ttys[0].id, 0x04036010u);
    EXPECT_EQ(ttys[0].latencyFile, (sysfs.Port("usb1/1-1/1-1.4", 0, "ttyUSB0") / "latency_timer").string());

    EXPECT_EQ(ttys[1].ttyName, "ttyUSB1");
    EXPECT_EQ(ttys[1].description, "KM7240 B");
    EXPECT_EQ(ttys[1].serialNumber, "KV12345B");
    EXPECT_EQ(ttys[1].interfaceNumber, 1u);
    EXPECT_EQ(ttys[1].location, 0x114u);
    // ttyUSB1 was added with the last argument false, and its latency file stays empty.
    EXPECT_EQ(ttys[1].latencyFile, "");

    EXPECT_EQ(ttys[2].ttyName, "ttyUSB10");  // numeric order, not text order
    EXPECT_EQ(ttys[2].description, "USB Serial");
    EXPECT_EQ(ttys[2].serialNumber, "A9XYZ");
    // Bus 3 and port 2 give 0x32.
    EXPECT_EQ(ttys[2].location, 0x32u);
    EXPECT_EQ(ttys[2].id, 0x04036001u);
}

TEST(SysfsUsbTtyTest, MissingTreeListsNothing) {
    EXPECT_TRUE(ListUsbTtys("/nonexistent-sysfs-root").empty());
}

}  // namespace
}  // namespace kelvara::test
