// The handle table and the order in which the backends are asked.
#include <gtest/gtest.h>

#include "Pty.h"
#include "link/CompositeDriver.h"
#include "link/HandleTable.h"
#include "link/TtyPort.h"

namespace kelvara::test {
namespace {

// A backend that answers with a set status, or opens a pseudo-terminal when told to succeed.
class ScriptedBackend : public Backend {
public:
    // The pty is used only when the backend answers kFtOk, so a failing backend can be built
    // without one. asked is shared with the test and collects one "address->status" entry per
    // Open.
    ScriptedBackend(FtStatus answer, std::vector<std::string>* asked, const Pty* pty = nullptr)
        : answer_(answer), asked_(asked), pty_(pty) {}
    const char* Name() const override { return "scripted"; }
    FtStatus Open(const std::string& address, std::uint32_t, OpenMode, std::shared_ptr<SerialDevice>* device) override {
        asked_->push_back(address + "->" + std::to_string(answer_));
        if (answer_ != kFtOk)
            return answer_;
        // Opens the slave side of the pseudo-terminal with default settings, giving a real device
        // for the driver to hand out.
        return OpenTtyPort(pty_->slavePath(), {}, device);
    }

private:
    FtStatus answer_;
    std::vector<std::string>* asked_;
    const Pty* pty_;
};

TEST(CompositeDriverTest, BackendsAreAskedInOrderUntilOneOpens) {
    struct Case {
        std::vector<FtStatus> answers;
        FtStatus expected;
        std::size_t asked;
    };
    // Asking stops at the first kFtOk. Otherwise, in these cases the driver returns the first
    // status other than kFtDeviceNotFound, and returns kFtDeviceNotFound only when every backend
    // gave it or there were none.
    const Case cases[] = {
        {{kFtDeviceNotFound, kFtOk, kFtOk}, kFtOk, 2},
        {{kFtOk, kFtDeviceNotFound}, kFtOk, 1},
        {{kFtDeviceNotFound, kFtDeviceNotFound}, kFtDeviceNotFound, 2},
        {{kFtDeviceNotOpened, kFtDeviceNotFound}, kFtDeviceNotOpened, 2},  // found but held elsewhere
        {{kFtDeviceNotFound, kFtIoError, kFtDeviceNotOpened}, kFtIoError, 3},
        {{}, kFtDeviceNotFound, 0},
    };
    for (const Case& c : cases) {
        Pty pty;
        std::vector<std::string> asked;
        std::vector<std::unique_ptr<Backend>> backends;
        for (FtStatus answer : c.answers)
            backends.push_back(std::make_unique<ScriptedBackend>(answer, &asked, &pty));
        CompositeDriver driver(std::move(backends));
        // Starting at 99 shows that the handle is overwritten: nonzero only on success, 0 after
        // any failure.
        FtHandle handle = 99;
        EXPECT_EQ(driver.Open("KM7240 A", 0, kOpenByDescription, &handle), c.expected);
        EXPECT_EQ(handle != 0, c.expected == kFtOk);
        EXPECT_EQ(asked.size(), c.asked);
    }
}

TEST(CompositeDriverTest, UnknownOpenModeIsRefused) {
    std::vector<std::string> asked;
    std::vector<std::unique_ptr<Backend>> backends;
    backends.push_back(std::make_unique<ScriptedBackend>(kFtDeviceNotFound, &asked));
    CompositeDriver driver(std::move(backends));
    FtHandle handle = 0;
    // A mode outside the named ones is refused before any backend is asked.
    EXPECT_EQ(driver.Open("KM7240 A", 0, static_cast<OpenMode>(3), &handle), kFtInvalidParameter);
    EXPECT_TRUE(asked.empty());
}

// One device can sit under several handles. Handle 2 is freed, yet the next Add gives 4, because
// handles keep counting upward instead of reusing a freed one at once.
TEST(HandleTableTest, HandlesAreNeverZeroAllOnesOrReusedWhileInUse) {
    Pty pty;
    std::shared_ptr<SerialDevice> device;
    ASSERT_EQ(OpenTtyPort(pty.slavePath(), {}, &device), kFtOk);

    HandleTable table;
    EXPECT_EQ(table.Add(device), 1u);
    const FtHandle closed = table.Add(device);
    EXPECT_EQ(table.Add(device), 3u);
    EXPECT_EQ(table.Remove(closed), device);
    EXPECT_EQ(table.Find(closed), nullptr);
    EXPECT_EQ(table.Remove(closed), nullptr);
    EXPECT_EQ(table.Add(device), 4u);  // a closed handle is not handed out again at once

    table.SetNextForTest(0xFFFFFFFE);
    EXPECT_EQ(table.Add(device), 0xFFFFFFFEu);
    // Going round skips all-ones, 0 and the handles still in use (1, 3, 4).
    EXPECT_EQ(table.Add(device), closed);
    EXPECT_EQ(table.Add(device), 5u);
    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_EQ(table.Find(0xFFFFFFFF), nullptr);
    // A null device is refused with handle 0.
    EXPECT_EQ(table.Add(nullptr), 0u);
    device->Close();
}

}  // namespace
}  // namespace kelvara::test
