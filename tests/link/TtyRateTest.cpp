// Rates reach the tty exactly, also those without a termios constant (14400 is in the opener's
// rate table). Read back with the kernel's own attributes, which carry the exact rate.
#include <gtest/gtest.h>

#include "VirtualBoard.h"
#include "link/Termios2.h"

namespace kelvara::test {
namespace {

TEST(TtyRateTest, EveryRateIsSetExactly) {
    VirtualBoard board;
    auto driver = board.Driver();
    FtHandle handle = 0;
    ASSERT_EQ(driver->Open("KM7240 A", 0, kOpenByDescription, &handle), kFtOk);
    struct Case {
        std::uint32_t rate;
        unsigned code;
    };
    for (const Case& c : {Case{300, B300}, Case{14400, BOTHER}, Case{115200, B115200}, Case{250000, BOTHER},
                          Case{921600, B921600}}) {
        SCOPED_TRACE(c.rate);
        ASSERT_EQ(driver->SetBaudRate(handle, c.rate), kFtOk);
        tty::Attributes a{};
        ASSERT_TRUE(tty::GetAttributes(board.pty.master(), &a));  // the master reports its slave
        EXPECT_EQ(a.c_cflag & CBAUD, c.code);
        EXPECT_EQ(a.c_ospeed, c.rate);
        EXPECT_EQ(a.c_ispeed, c.rate);
    }
}

}  // namespace
}  // namespace kelvara::test
