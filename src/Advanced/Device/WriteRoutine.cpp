#include "Advanced/Device/WriteRoutine.h"

#include <cstring>

#include "Advanced/Device/Tessel_device.h"
#include "platform/DiagLog.h"

namespace kelvara {

constexpr int kCommandTimeoutMs = 2000;

namespace {

constexpr int kEchoTimeoutMs = 500;
constexpr int kExtraRuns = 3;
// With nothing to do the routine sleeps on its signals; this bounds each sleep.
constexpr int kIdleWaitMs = 50;
// When the driver refuses at once (link down), the next try waits this long.
constexpr int kRefusedRetryMs = 20;

bool WriteByte(TTesselDevice& device, char byte) {
    std::uint32_t written = 0;
    return device.Driver().Write(device.DriverHandle(), &byte, 1, &written) == kFtOk;
}

// SendWithEcho, telling also whether the run waited for any echo (a run whose every write was
// refused returns at once, and must not be repeated without a pause).
bool SendWithEchoRun(TTesselDevice& device, bool* waited) {
    Signal& stop = device.WriteStop();
    const int n = device.LastCmdLength();
    int confirmed = 0;
    for (int j = 0; j < n; ++j) {
        // The watch is armed before the character goes out: a quick board's echo can reach the
        // Read routine before this thread would get round to arming it afterwards.
        device.SetEchoIndex(j);
        device.EchoAwaited.Set();
        if (!WriteByte(device, device.LastCmdChar(j))) {
            device.EchoAwaited.Reset();
            continue;
        }
        *waited = true;
        const int woke = Signal::WaitAny({&device.EchoReceived, &stop}, kEchoTimeoutMs);
        if (woke == 0) {
            ++confirmed;
            device.EchoReceived.Reset();
            continue;
        }
        if (woke < 0) DiagLog::SendValue("нет подтверждения эхо LastCmd", device.LastCmd());
        return false;
    }
    if (confirmed != n) return false;
    device.CommandDone.Set();
    device.NoteCommandDone();
    return true;
}

}  // namespace

bool SendWithEcho(TTesselDevice& device) {
    bool waited = false;
    return SendWithEchoRun(device, &waited);
}

int TesselWriteRoutine(TCustomDevice_Varn* base) {
    auto* device = dynamic_cast<TTesselDevice*>(base);
    if (device == nullptr) return 1;
    Signal& stop = device->WriteStop();

    while (!stop.IsSet()) {
        if (!device->Connected()) {
            // A prompt belongs to the link it came on. Kept across a lost link, it would make the
            // routine type the old command into the new link without an opening CR, where a
            // board echoes nothing and stray telemetry digits pass for the echoes.
            device->PromptReceived.Reset();
            device->PromptAwaited.Reset();
        }
        bool refused = false;
        if (device->CommandRequested.IsSet()) {
            // Armed before the CR for the same reason as the echo watch: the prompt may be back
            // before this thread runs again.
            device->PromptAwaited.Set();
            if (WriteByte(*device, TesselModel::kTerminator)) {
                device->CommandRequested.Reset();
            } else {
                device->PromptAwaited.Reset();
                refused = true;
            }
        }

        if (!device->PromptReceived.IsSet()) {
            if (refused)
                stop.WaitFor(kRefusedRetryMs);
            else
                Signal::WaitAny({&device->CommandRequested, &device->PromptReceived, &stop}, kIdleWaitMs);
            continue;
        }

        bool waited = false;
        bool sent = SendWithEchoRun(*device, &waited);
        for (int run = 0; !sent && run < kExtraRuns && !stop.IsSet() && device->Connected(); ++run)
            sent = SendWithEchoRun(*device, &waited);
        if (!sent) {
            // prompt-received stays set, so the next pass tries the current LastCmd again.
            // Runs whose every write was refused took no time: pause before the next pass.
            if (!waited) stop.WaitFor(kRefusedRetryMs);
            continue;
        }

        device->PromptReceived.Reset();
        if (WriteByte(*device, TesselModel::kTerminator)) device->CommandDone.Reset();
    }
    return 0;
}

}  // namespace kelvara

bool TTesselDevice::SendCommand(const char* text) {
    if (text == nullptr || std::strlen(text) > static_cast<std::size_t>(kMaxCommandLength)) {
        kelvara::DiagLog::SendValue("команда длиннее 31 символа не отправлена", text ? text : "");
        return false;
    }
    const std::lock_guard turn(commandMutex_);
    CommandDone.Reset();
    const std::uint64_t before = CommandsDone();
    StoreLastCmd(text);
    // No purge of the driver's buffers here. Received bytes never go stale (the Read routine
    // drains them as they come), so a purge only ever destroyed the answer to the previous
    // command when commands follow each other as the window's start-up sequence sends them; and
    // the transmit side may still hold that command's closing CR, without which the board's
    // entry stays open and this command's opening CR closes it instead of fetching a prompt.
    CommandRequested.Set();
    return WaitForCommandDone(before, kelvara::kCommandTimeoutMs);
}
