// A decorator built on ForwardingDriver: each operation reaches the inner driver as itself with
// its arguments, its status comes back unchanged, and the decorator's hook runs after each one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RecordingUsbSerialDriver.h"
#include "link/ForwardingDriver.h"

namespace kelvara {
namespace {

class CountingDriver final : public ForwardingDriver {
public:
    CountingDriver(std::shared_ptr<test::RecordingUsbSerialDriver> inner) : ForwardingDriver(inner), inner_(inner) {}
    // What the inner driver had seen each time the hook ran.
    std::vector<std::size_t> seenAtHook;

private:
    void AfterCall() override { seenAtHook.push_back(inner_->Calls().size()); }
    std::shared_ptr<test::RecordingUsbSerialDriver> inner_;
};

TEST(ForwardingDriver, EveryOperationReachesTheInnerDriverAsItselfThenTheHookRuns) {
    auto inner = std::make_shared<test::RecordingUsbSerialDriver>();
    inner->Fail("Purge", kFtIoError);
    CountingDriver driver(inner);

    FtHandle handle = 0;
    std::uint32_t a = 0, b = 0, c = 0;
    DeviceIdentity identity;
    char buffer[8] = {};
    std::vector<FtStatus> statuses = {
        driver.Open("KM7240 A", 0x114, kOpenByDescription, &handle),
        driver.ResetDevice(5),
        driver.SetBaudRate(5, 115200),
        driver.SetDataCharacteristics(5, 8, 2, 1),
        driver.SetFlowControl(5, kFlowRtsCts, 17, 19),
        driver.SetChars(5, 1, 2, 3, 4),
        driver.SetEventNotification(5, 9),
        driver.SetDtr(5),
        driver.ClrDtr(5),
        driver.SetRts(5),
        driver.ClrRts(5),
        driver.SetTimeouts(5, 100, 200),
        driver.SetLatencyTimer(5, 2),
        driver.Purge(5, kPurgeRx | kPurgeTx),
        driver.GetModemStatus(5, &a),
        driver.GetDeviceInfo(5, &identity),
        driver.GetStatus(5, &a, &b, &c),
        driver.Read(5, buffer, 8, &a),
        driver.Write(5, buffer, 3, &a),
        driver.Close(5),
        driver.WaitForData(5, 50),
    };
    EXPECT_EQ(handle, inner->openHandle);
    const std::vector<std::string> expected = {
        "Open(KM7240 A,0x114,2)", "ResetDevice(5)", "SetBaudRate(5,115200)", "SetDataCharacteristics(5,8,2,1)",
        "SetFlowControl(5,0x100,17,19)", "SetChars(5,1,2,3,4)", "SetEventNotification(5,9)", "SetDtr(5)",
        "ClrDtr(5)", "SetRts(5)", "ClrRts(5)", "SetTimeouts(5,100,200)", "SetLatencyTimer(5,2)", "Purge(5,3)",
        "GetModemStatus(5)", "GetDeviceInfo(5)", "GetStatus(5)", "Read(5,8)", "Write(5,3)", "Close(5)",
        "WaitForData(5,50)"};
    EXPECT_EQ(inner->Calls(), expected);
    for (std::size_t i = 0; i < statuses.size(); ++i)
        EXPECT_EQ(statuses[i], i == 13 ? kFtIoError : kFtOk) << expected[i];
    // The hook ran once per operation, each time after the inner call had been made.
    ASSERT_EQ(driver.seenAtHook.size(), expected.size());
    for (std::size_t i = 0; i < driver.seenAtHook.size(); ++i) EXPECT_EQ(driver.seenAtHook[i], i + 1);
}

}  // namespace
}  // namespace kelvara
