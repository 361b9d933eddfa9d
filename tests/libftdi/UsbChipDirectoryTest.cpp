/*
 * Checks that ListUsbSerialChips, reading a fake sysfs tree, keeps only chips with the expected
 * vendor and a readable port path, and that a missing tree can be told apart from a bus with no
 * chips.
 */
#include <gtest/gtest.h>

#include "support/FakeUsbBusSysfs.h"
#include "link/libftdi/UsbChipDirectory.h"

namespace kelvara {
namespace {

using testing::FakeUsbBusSysfs;

TEST(UsbChipDirectory, ListsOurVendorsChipsWithStringsPlaceAndHeldInterfaces) {
    FakeUsbBusSysfs sysfs;
    // No vendor or product is given, yet this entry lists as 0x0403:0x6010, so those are the
    // fake's defaults; devpath "1.4" becomes ports {1, 4}.
    sysfs.Add({.name = "1-1.4", .productName = "KM7240", .serial = "FT4XYZ", .bus = "1", .devpath = "1.4",
               .interfaceHeld = {true, false}});
    sysfs.Add({.name = "2-3", .product = "6001", .productName = "KM7240 A", .bus = "2", .devpath = "3",
               .interfaceHeld = {false}});
    // Left out despite a matching product string: its vendor id is 046d, so the ids decide, not
    // the strings.
    sysfs.Add({.name = "1-2", .vendor = "046d", .product = "c52b", .productName = "KM7240 A", .devpath = "2"});
    // The root hub, with devpath "0", is left out as well.
    sysfs.Add({.name = "usb1", .vendor = "1d6b", .product = "0002", .devpath = "0"});
    sysfs.Add({.name = "3-1", .devpath = "garbage"});   // unreadable place: left out

    auto chips = ListUsbSerialChips(sysfs.Root());
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0].sysName, "1-1.4");
    EXPECT_EQ(chips[0].product, "KM7240");
    EXPECT_EQ(chips[0].serial, "FT4XYZ");
    EXPECT_EQ(chips[0].address.vendorId, 0x0403);
    EXPECT_EQ(chips[0].address.productId, 0x6010);
    EXPECT_EQ(chips[0].address.bus, 1);
    EXPECT_EQ(chips[0].address.ports, (std::vector<std::uint8_t>{1, 4}));
    EXPECT_EQ(chips[0].interfaceHeld, (std::vector<bool>{true, false}));
    EXPECT_EQ(chips[1].sysName, "2-3");
    EXPECT_EQ(chips[1].address.productId, 0x6001);
    EXPECT_EQ(chips[1].serial, "");
    // The channel count follows the number of interface entries, one here.
    EXPECT_EQ(chips[1].ChannelCount(), 1);
}

// A missing root gives no list and no bus, while an empty fake tree has a bus but no chips.
TEST(UsbChipDirectory, NoBusOrNoChipGivesAnEmptyList) {
    EXPECT_TRUE(ListUsbSerialChips("/nonexistent-sysfs").empty());
    EXPECT_FALSE(HasUsbBus("/nonexistent-sysfs"));
    FakeUsbBusSysfs sysfs;
    EXPECT_TRUE(HasUsbBus(sysfs.Root()));
    EXPECT_TRUE(ListUsbSerialChips(sysfs.Root()).empty());
}

}  // namespace
}  // namespace kelvara
