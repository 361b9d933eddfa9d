/*
 * Checks FTDIList, the opener, against a recording driver that logs every call as text, can make a
 * named call fail, and hands out handle 5 in these tests. An open runs Open, then the eleven calls
 * of ApplySettings taken from PortSettings, then GetModemStatus, then a final Purge. If Open
 * fails, nothing else is sent. If one of the first five configuration steps or the modem read
 * fails, the handle is closed and 0 is returned; failures in later steps are ignored.
 * SetDefaultSettings resets PortSettings before each apply, and GetDeviceInfo copies the identity
 * into a record.
 */
#include "link/Uftdi.h"

#include "link/Backend.h"

#include <cstring>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RecordingUsbSerialDriver.h"

namespace {

using kelvara::test::RecordingUsbSerialDriver;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// What a successful open of handle 5 at 115200 bit/s sends after the open itself.
const std::vector<std::string> kConfiguration115200 = {
    "ResetDevice(5)",        "SetBaudRate(5,115200)", "SetDataCharacteristics(5,8,0,0)",
    "SetFlowControl(5,0x0,0,0)", "SetChars(5,0,0,0,0)", "SetEventNotification(5,0)",
    "SetDtr(5)",             "SetRts(5)",             "SetTimeouts(5,300,300)",
    "SetLatencyTimer(5,10)", "Purge(5,3)",
};

// A fresh recording driver per test, shared between the test and the opener so the test can read
// the logged calls.
struct UftdiTest : ::testing::Test {
    std::shared_ptr<RecordingUsbSerialDriver> driver = std::make_shared<RecordingUsbSerialDriver>();
    FTDIList list{driver};
};

TEST_F(UftdiTest, OpenByDescriptionConfiguresInOrderAndPurgesAgain) {
    EXPECT_EQ(list.OpenByDescription("KM7240 A", 115200), 5u);

    // The third argument of Open is the mode: 2 for description, 1 for serial number and 4 for
    // location, as the tests below show.
    std::vector<std::string> expected = {"Open(KM7240 A,0x0,2)"};
    expected.insert(expected.end(), kConfiguration115200.begin(), kConfiguration115200.end());
    expected.push_back("GetModemStatus(5)");
    // Purge appears twice, once at the end of ApplySettings and once more after the modem status
    // is read.
    expected.push_back("Purge(5,3)");
    EXPECT_THAT(driver->Calls(), ElementsAreArray(expected));
}

TEST_F(UftdiTest, EachOpenPassesItsAddressAndMode) {
    EXPECT_EQ(list.OpenBySerialNumber("KV12345A", 115200), 5u);
    EXPECT_EQ(driver->Calls().front(), "Open(KV12345A,0x0,1)");
    driver->ClearCalls();
    EXPECT_EQ(list.OpenByLocation(0x114, 115200), 5u);
    // The location reaches Open as the number 0x114 and the text argument stays empty.
    EXPECT_EQ(driver->Calls().front(), "Open(,0x114,4)");  // the number itself, not a text
}

TEST_F(UftdiTest, DeviceThatDoesNotOpenIsNotConfigured) {
    // Fail can take the status to return; later tests give only the call name and leave the status
    // to the recording driver.
    driver->Fail("Open", kelvara::kFtDeviceNotFound);
    EXPECT_EQ(list.OpenByDescription("KM7240 A", 115200), 0u);
    EXPECT_THAT(driver->Calls(), ElementsAre("Open(KM7240 A,0x0,2)"));
}

// A failing step among the first five ends the configuration there; the modem status is still
// read, and the handle is closed.
TEST_F(UftdiTest, ConfigurationFailureClosesTheHandle) {
    const std::vector<std::string> examined = {"ResetDevice", "SetBaudRate", "SetDataCharacteristics",
                                               "SetFlowControl", "SetChars"};
    for (std::size_t step = 0; step < examined.size(); ++step) {
        SCOPED_TRACE(examined[step]);
        auto failing = std::make_shared<RecordingUsbSerialDriver>();
        failing->Fail(examined[step]);
        FTDIList opener(failing);
        EXPECT_EQ(opener.OpenByDescription("KM7240 A", 115200), 0u);

        std::vector<std::string> expected = {"Open(KM7240 A,0x0,2)"};
        // The expected calls run up to and including the failing step. For step 1, that is
        // ResetDevice and SetBaudRate, followed by GetModemStatus and Close.
        expected.insert(expected.end(), kConfiguration115200.begin(), kConfiguration115200.begin() + step + 1);
        expected.push_back("GetModemStatus(5)");
        expected.push_back("Close(5)");
        EXPECT_THAT(failing->Calls(), ElementsAreArray(expected));
    }
}

TEST_F(UftdiTest, ModemStatusFailureClosesTheHandle) {
    driver->Fail("GetModemStatus");
    EXPECT_EQ(list.OpenByDescription("KM7240 A", 115200), 0u);
    EXPECT_EQ(driver->Calls().back(), "Close(5)");
}

TEST_F(UftdiTest, LaterStepsAreNotExamined) {
    for (const char* step : {"SetEventNotification", "SetDtr", "SetRts", "SetTimeouts", "SetLatencyTimer", "Purge"}) {
        SCOPED_TRACE(step);
        auto failing = std::make_shared<RecordingUsbSerialDriver>();
        failing->Fail(step);
        FTDIList opener(failing);
        EXPECT_EQ(opener.OpenByDescription("KM7240 A", 115200), 5u);
        // 14 calls in all: the open, the eleven configuration calls, the modem read and the final
        // purge. No Close is added, so these failures go unnoticed.
        EXPECT_EQ(failing->Calls().size(), 1 + kConfiguration115200.size() + 2);
    }
}

TEST_F(UftdiTest, RatesOutsideTheTableFallBack) {
    struct Case {
        std::uint32_t rate;
        std::uint32_t code;
        std::uint32_t configured;
    };
    // Rates found in the table keep their code, for example 300 gives code 0, 14400 gives 6, 19200
    // gives 7, 115200 gives 10 and 921600 gives 13. Any other rate, 0 included, falls back to code
    // 7 and so configures 19200.
    for (const Case& c : {Case{115200, 10, 115200}, Case{19200, 7, 19200}, Case{250000, 7, 19200},
                          Case{0, 7, 19200}, Case{300, 0, 300}, Case{14400, 6, 14400}, Case{921600, 13, 921600}}) {
        SCOPED_TRACE(c.rate);
        driver->ClearCalls();
        list.SetDefaultSettings(c.rate);
        EXPECT_EQ(list.PortSettings.RateCode, c.code);
        ASSERT_TRUE(list.ApplySettings(5));
        // Index 1 because ResetDevice is always the first call ApplySettings makes.
        EXPECT_EQ(driver->Calls()[1], "SetBaudRate(5," + std::to_string(c.configured) + ")");
    }
    // A code past the table, from 14 upward, is not an error: ApplySettings still succeeds and
    // sets 115200.
    for (std::uint32_t badCode : {14u, 99u, 0xFFFFFFFFu}) {
        driver->ClearCalls();
        list.PortSettings.RateCode = badCode;
        ASSERT_TRUE(list.ApplySettings(5));
        EXPECT_EQ(driver->Calls()[1], "SetBaudRate(5,115200)");
    }
}

TEST_F(UftdiTest, DefaultSettings) {
    // Set to 1 beforehand so the check below shows that SetDefaultSettings clears Cts as well.
    list.PortSettings.Cts = 1;
    list.SetDefaultSettings(115200);
    const TPortSettings& s = list.PortSettings;
    EXPECT_EQ(s.WordLengthCode, 1u);
    EXPECT_EQ(s.StopBitsCode, 0u);
    EXPECT_EQ(s.Parity, 0u);
    EXPECT_EQ(s.FlowControl, 0u);
    EXPECT_EQ(s.XonChar, 0x11);
    EXPECT_EQ(s.XoffChar, 0x13);
    EXPECT_EQ(s.RtsOn, 1u);
    EXPECT_EQ(s.DtrOn, 1u);
    EXPECT_EQ(s.Cts, 0u);
    EXPECT_EQ(s.ReadTimeout, 300u);
    EXPECT_EQ(s.WriteTimeout, 300u);
    // Latency 10 is what reaches SetLatencyTimer(5,10) in the configuration calls.
    EXPECT_EQ(list.Latency, 10);
}

// How each setting reaches the driver.
TEST_F(UftdiTest, SettingsTranslateToDriverArguments) {
    struct Case {
        const char* name;
        void (*change)(TPortSettings&);
        // Index 2 is SetDataCharacteristics, 3 is SetFlowControl, 4 is SetChars, 5 is
        // SetEventNotification, 6 is the DTR call and 7 is the RTS call.
        std::size_t call;  // index in the configuration calls
        const char* expected;
    };
    // The table pins down each mapping. Flow 1 becomes 0x100, 2 becomes 0x200 and 3 becomes 0x400
    // with the XON and XOFF characters passed along. Stop code 1 becomes 2 while code 2 becomes 0.
    // Word code 0 means 7 bits, parity 0x102 keeps only its low byte 2, and any non-zero enable is
    // passed as 1.
    const Case cases[] = {
        {"RTS/CTS", [](TPortSettings& s) { s.FlowControl = 1; }, 3, "SetFlowControl(5,0x100,0,0)"},
        {"DTR/DSR", [](TPortSettings& s) { s.FlowControl = 2; }, 3, "SetFlowControl(5,0x200,0,0)"},
        {"XON/XOFF passes the characters", [](TPortSettings& s) { s.FlowControl = 3; }, 3, "SetFlowControl(5,0x400,17,19)"},
        {"unknown flow counts as none", [](TPortSettings& s) { s.FlowControl = 7; }, 3, "SetFlowControl(5,0x0,0,0)"},
        {"two stop bits", [](TPortSettings& s) { s.StopBitsCode = 1; }, 2, "SetDataCharacteristics(5,8,2,0)"},
        {"stop code 2 is one stop bit", [](TPortSettings& s) { s.StopBitsCode = 2; }, 2, "SetDataCharacteristics(5,8,0,0)"},
        {"seven bits, parity low byte", [](TPortSettings& s) { s.WordLengthCode = 0; s.Parity = 0x102; }, 2,
         "SetDataCharacteristics(5,7,0,2)"},
        {"enables as 0 or 1", [](TPortSettings& s) { s.EventChar = 0x0A; s.EventCharEnabled = 5; s.ErrorChar = 0x3F; s.ErrorCharEnabled = 9; },
         4, "SetChars(5,10,1,63,1)"},
        {"DTR dropped", [](TPortSettings& s) { s.DtrOn = 0; }, 6, "ClrDtr(5)"},
        {"RTS dropped", [](TPortSettings& s) { s.RtsOn = 0; }, 7, "ClrRts(5)"},
        {"event mask", [](TPortSettings& s) { s.EventMask = 0x81; }, 5, "SetEventNotification(5,129)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver->ClearCalls();
        // Each case starts from the defaults, so only the field it changes differs from the 115200
        // configuration.
        list.SetDefaultSettings(115200);
        c.change(list.PortSettings);
        ASSERT_TRUE(list.ApplySettings(5));
        // The number of calls stays at eleven, so a dropped DTR or RTS replaces SetDtr or SetRts
        // with ClrDtr or ClrRts rather than adding a call.
        ASSERT_EQ(driver->Calls().size(), kConfiguration115200.size());
        EXPECT_EQ(driver->Calls()[c.call], c.expected);
    }
}

TEST_F(UftdiTest, CtsAndDsrComeFromTheModemBitsAtOpening) {
    struct Case {
        std::uint32_t modem, cts, dsr;
    };
    // Bit 0x10 of the modem status gives Cts and bit 0x20 gives Dsr. 0xCF has neither bit set, so
    // both flags are 0.
    for (const Case& c : {Case{0x10, 1, 0}, Case{0x20, 0, 1}, Case{0x30, 1, 1}, Case{0xCF, 0, 0}}) {
        SCOPED_TRACE(c.modem);
        driver->modemStatus = c.modem;
        ASSERT_EQ(list.OpenByDescription("KM7240 A", 115200), 5u);
        EXPECT_EQ(list.PortSettings.Cts, c.cts);
        EXPECT_EQ(list.PortSettings.Dsr, c.dsr);
    }
    // A modem status changed after the open does not reach PortSettings through ApplySettings.
    driver->modemStatus = 0;  // not refreshed later
    list.ApplySettings(5);
    EXPECT_EQ(list.PortSettings.Cts, 0u);  // the last open saw 0xCF
}

TEST_F(UftdiTest, DeviceInfoCopiesIdentifierAndTexts) {
    driver->identity = kelvara::MakeDeviceIdentity(4, 0x04036010, "KV12345A", "KM7240 A");
    const DeviceInfoRecord record = list.GetDeviceInfo(5);
    EXPECT_EQ(record.ID, 0x04036010u);
    EXPECT_STREQ(record.SerialNumber, "KV12345A");
    EXPECT_STREQ(record.Description, "KM7240 A");
    // The leading 4 in the identity is not carried over, and neither are flags or location, so all
    // three stay 0 in the record.
    EXPECT_EQ(record.Type, 0u);  // the device type is not copied
    EXPECT_EQ(record.Flags, 0u);
    EXPECT_EQ(record.LocId, 0u);
}

TEST_F(UftdiTest, DeviceInfoTextsAreTerminatedWhateverTheDriverLeft) {
    // Fills both driver fields to the brim with no terminator, which is the worst case the copy
    // has to handle.
    std::memset(driver->identity.serialNumber, 'S', sizeof driver->identity.serialNumber);
    std::memset(driver->identity.description, 'D', sizeof driver->identity.description);
    const DeviceInfoRecord record = list.GetDeviceInfo(5);
    // The copy is cut to 15 and 63 characters and then terminated, whatever the driver left in its
    // fields.
    EXPECT_EQ(std::string(record.SerialNumber), std::string(15, 'S'));
    EXPECT_EQ(std::string(record.Description), std::string(63, 'D'));
}

// When the driver call fails, the record comes back zeroed even though the driver's identity holds
// an id and a description.
TEST_F(UftdiTest, FailedDeviceInfoIsEmpty) {
    driver->identity.id = 77;
    std::strcpy(driver->identity.description, "KM7240 A");
    driver->Fail("GetDeviceInfo");
    const DeviceInfoRecord record = list.GetDeviceInfo(5);
    EXPECT_EQ(record.ID, 0u);
    EXPECT_STREQ(record.Description, "");
    EXPECT_STREQ(record.SerialNumber, "");
}

}  // namespace
