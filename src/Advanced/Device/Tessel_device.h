#pragma once
// The console's KM7240 controller board: the board's model (TesselModel) on a serial link
// (TCustomDevice_Varn). The constructor sets the board's link settings ("KM7240 A", 115200 bit/s),
// fills the Read and Write routine slots and installs the notification handlers; the link monitor
// then connects and starts the routines by itself.
//
// For the window:
//   - Connected(), Disconnect(), SetConnectionType(...), SendCommand("16") (blocks <= 2000 ms);
//   - Values, PCMode(), CurrentLevel(), GetTMin/GetTMax/GetTTime, GetRunHOT/GetRunCOLD, LastCmd();
//   - signals to poll and reset: LineQueued, ErrorSeen, ValuesUpdated, LoadReported, PCModeSignal,
//     CurrentLevelSignal, LinkAlive, LinkLost, BeforeConnect, AfterConnect, BeforeDisconnect,
//     AfterDisconnect, PermissionHintReported;
//   - TakeLines() for the debug log, TakePermissionHints() for why a board cannot be opened;
//   - SetChangeNotifier(f): f runs on the setting thread after any of those signals is set.
#include <memory>
#include <mutex>
#include <string>

#include "Advanced/Device/CustomDevice_Varn.h"
#include "Advanced/Device/TesselModel.h"

class TTesselDevice : public TCustomDevice_Varn, public kelvara::TesselModel {
public:
    explicit TTesselDevice(std::shared_ptr<kelvara::UsbSerialDriver> driver = nullptr);
    ~TTesselDevice() override;

    std::int32_t SetDeviceInfo(const std::string& value) override;   // stores, returns 1
    bool CheckDescriptor(const std::string& descriptor) override;     // accepts every text

    // The board's model name (the base's own Name stays empty).
    std::string Name() const { return "KM7240"; }

    // Sends one command through the prompt-and-echo handshake; true when every character was
    // echoed within 2000 ms. A text longer than 31 characters (or null) is refused at once:
    // false, nothing written, a diagnostic left. After false the command is never typed later.
    // Any thread; calls from several threads take their turns.
    bool SendCommand(const char* text);

private:
    void InstallNotificationHandlers();

    // One command at a time: the window and the sweep engine's thread both send, and the
    // handshake has a single LastCmd.
    std::mutex sendTurn_;
};
