/*
 * Table-driven checks of the pieces used to find a chip: parsing a dotted port path, packing bus
 * and ports into a location number, reading a channel letter off a name, and choosing a chip and
 * channel from a list by description, serial or location. Chip builds a UsbChip with ids
 * 0x0403:0x6010 and all of its interfaces free, so only the strings and place differ between
 * cases.
 */
#include <gtest/gtest.h>

#include "link/libftdi/UsbChipMatch.h"

namespace kelvara {
namespace {

// "0" is the root hub's own path. Empty segments, a trailing dot, non-digits and a port over 255
// are all rejected.
TEST(UsbPortPath, ParsesDottedPortNumbersAndRejectsTheRest) {
    struct Case { const char* text; std::optional<std::vector<std::uint8_t>> ports; };
    const Case cases[] = {
        {"1.4", std::vector<std::uint8_t>{1, 4}},
        {"3", std::vector<std::uint8_t>{3}},
        {"2.10.1", std::vector<std::uint8_t>{2, 10, 1}},
        {"0", std::nullopt},        // the root hub's own devpath
        {"", std::nullopt},
        {"1..4", std::nullopt},
        {"1.4.", std::nullopt},
        {"1.x", std::nullopt},
        {"256", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParsePortPath(c.text), c.ports) << c.text;
}

// The bus takes the leading hex digits and each port one digit: bus 10 with ports {1, 4} gives
// 0xA14. Bus 255 with seven ports needs nine digits, which is more than 32 bits, so it is refused,
// while bus 1 with the same ports fits in eight digits.
TEST(UsbLocation, BusThenOneHexDigitPerPort) {
    struct Case { std::uint8_t bus; std::vector<std::uint8_t> ports; std::optional<std::uint32_t> location; };
    const Case cases[] = {
        {1, {1, 4}, 0x114},
        {2, {3}, 0x23},
        {10, {1, 4}, 0xA14},
        {3, {15, 2, 1}, 0x3F21},
        {1, {16}, std::nullopt},                         // a port that needs two digits
        {255, {1, 2, 3, 4, 5, 6, 7}, std::nullopt},      // more than 32 bits
        {1, {1, 2, 3, 4, 5, 6, 7}, 0x11234567},
    };
    for (const auto& c : cases) EXPECT_EQ(UsbLocation(c.bus, c.ports), c.location) << int(c.bus);
}

// A name matches as itself (channel 0) or as itself plus the separator and an upper-case letter
// within the channel count: "FT12AB" with no separator and "B" gives 1. A single-channel chip
// whose product already ends in " A" matches itself as 0. An empty name never matches.
TEST(UsbChannelName, WholeNameOrNamePlusChannelLetter) {
    struct Case { const char* address; const char* name; const char* separator; int channels; std::optional<int> channel; };
    const Case cases[] = {
        {"KM7240 A", "KM7240", " ", 2, 0},
        {"KM7240 B", "KM7240", " ", 2, 1},
        {"KM7240 C", "KM7240", " ", 2, std::nullopt},   // a dual-channel chip has no C
        {"KM7240 A", "KM7240 A", " ", 1, 0},            // single channel, product string carries the A
        {"KM7240 A", "KM7240", " ", 1, 0},
        {"KM7240 B", "KM7240", " ", 1, std::nullopt},
        {"KM7240", "KM7240", " ", 2, 0},
        {"KM7240A", "KM7240", " ", 2, std::nullopt},
        {"KM7240 a", "KM7240", " ", 2, std::nullopt},
        {"KM724 A", "KM7240", " ", 2, std::nullopt},
        {"FT12ABB", "FT12AB", "", 2, 1},
        {"FT12AB", "FT12AB", "", 2, 0},
        {"", "", " ", 2, std::nullopt},
        {" A", "", " ", 2, std::nullopt},
        {"KM7240 D", "KM7240", " ", 4, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChannelNamed(c.address, c.name, c.separator, c.channels), c.channel) << c.address << " / " << c.name;
    }
}

// The channel count sets the length of interfaceHeld, with every interface marked free.
UsbChip Chip(std::string name, std::string product, std::string serial, std::uint8_t bus,
             std::vector<std::uint8_t> ports, int channels) {
    UsbChip chip;
    chip.sysName = std::move(name);
    chip.product = std::move(product);
    chip.serial = std::move(serial);
    chip.address = {0x0403, 0x6010, bus, std::move(ports)};
    chip.interfaceHeld.assign(static_cast<std::size_t>(channels), false);
    return chip;
}

// Description mode uses a space before the letter and serial mode none ("FT4XYZB" is chip 1,
// channel 1). Location mode matches bus and ports and ignores the text. The first chip in list
// order wins, so "KM7240 A" picks the dual chip over the single one whose product is exactly that.
TEST(UsbChipMatch, PicksChipAndChannelByDescriptionSerialOrLocation) {
    const std::vector<UsbChip> chips = {
        Chip("1-1.2", "Other board", "OB000001", 1, {1, 2}, 1),
        Chip("1-1.4", "KM7240", "FT4XYZ", 1, {1, 4}, 2),
        Chip("2-3", "KM7240 A", "SINGLE01", 2, {3}, 1),
    };
    struct Case { const char* address; std::uint32_t location; OpenMode mode; std::optional<std::size_t> chip; int channel; };
    const Case cases[] = {
        {"KM7240 A", 0, kOpenByDescription, 1, 0},       // the dual chip comes first in the list
        {"KM7240 B", 0, kOpenByDescription, 1, 1},
        {"Other board", 0, kOpenByDescription, 0, 0},
        {"Other board A", 0, kOpenByDescription, 0, 0},
        {"KM7240 C", 0, kOpenByDescription, std::nullopt, 0},
        {"FT4XYZB", 0, kOpenBySerialNumber, 1, 1},
        {"SINGLE01", 0, kOpenBySerialNumber, 2, 0},
        {"KM7240 A", 0, kOpenBySerialNumber, std::nullopt, 0},
        {"", 0x114, kOpenByLocation, 1, 0},
        {"", 0x23, kOpenByLocation, 2, 0},
        {"KM7240 A", 0x999, kOpenByLocation, std::nullopt, 0},   // the text is not looked at
    };
    for (const auto& c : cases) {
        auto target = MatchUsbChip(chips, c.address, c.location, c.mode);
        ASSERT_EQ(target.has_value(), c.chip.has_value()) << c.address << " " << c.location;
        if (!target) continue;
        EXPECT_EQ(target->chip, *c.chip) << c.address;
        EXPECT_EQ(target->channel, c.channel) << c.address;
    }
}

// A dual chip gets its letter appended, with a space in the description and none in the serial. A
// single chip keeps its strings, and blank strings stay blank.
TEST(UsbChipMatch, OpenedChannelAnswersToItsLetteredNames) {
    UsbChip dual = Chip("1-1.4", "KM7240", "FT4XYZ", 1, {1, 4}, 2);
    UsbChip single = Chip("2-3", "KM7240 A", "SINGLE01", 2, {3}, 1);
    UsbChip blank = Chip("2-4", "", "", 2, {4}, 2);
    EXPECT_EQ(DescriptionOfChannel(dual, 1), "KM7240 B");
    EXPECT_EQ(SerialOfChannel(dual, 0), "FT4XYZA");
    EXPECT_EQ(DescriptionOfChannel(single, 0), "KM7240 A");
    EXPECT_EQ(SerialOfChannel(single, 0), "SINGLE01");
    EXPECT_EQ(DescriptionOfChannel(blank, 0), "");
    EXPECT_EQ(SerialOfChannel(blank, 1), "");
}

}  // namespace
}  // namespace kelvara
