#include "Advanced/Device/ReadRoutine.h"

#include <algorithm>
#include <array>

#include "Advanced/Device/ChunkReceiver.h"
#include "Advanced/Device/ReadPacing.h"
#include "Advanced/Device/Tessel_device.h"

namespace kelvara {
namespace {

constexpr std::uint32_t kChunkSize = 1024;
// The longest the routine waits for data before it looks at its stop signal again, and how long
// it waits when the link is down (the driver then fails at once).
constexpr std::uint32_t kDataWaitMs = 50;
// At most one pass per this on a busy link (ReadPacing): a line waits for its pass at most this
// long. A quarter of the window's readout pace, and well inside the 50 ms in which an unplugged
// board is to be noticed.
constexpr std::chrono::milliseconds kBusyHoldOff{25};

// The Write routine waits for the board's prompt and echoes: a command reads at once.
bool CommandUnderWay(TTesselDevice& device) {
    return device.CommandAwaited() || device.CommandRequested.IsSet() || device.PromptAwaited.IsSet() ||
           device.EchoAwaited.IsSet();
}

}  // namespace

int TesselReadRoutine(TCustomDevice_Varn* base) {
    auto* device = dynamic_cast<TTesselDevice*>(base);
    if (device == nullptr) return 0;

    UsbSerialDriver& driver = device->Driver();
    Signal& stop = device->ReadStop();
    ChunkReceiver receiver(*device);
    std::array<char, kChunkSize> chunk;
    FtHandle reported = 0;  // the link this routine last told the monitor about
    ReadPacing pacing(kBusyHoldOff);

    while (!stop.IsSet()) {
        // The handle is read afresh on every pass: a reconnection replaces it.
        const FtHandle h = device->DriverHandle();
        const auto waitBegan = ReadPacing::Clock::now();
        const FtStatus waited = driver.WaitForData(h, kDataWaitMs);

        std::uint32_t waiting = 0, queued = 0, events = 0;
        const FtStatus status = driver.GetStatus(h, &waiting, &queued, &events);
        device->SetFT_Status(status);
        std::uint32_t modem = 0;
        driver.GetModemStatus(h, &modem);
        if ((waited != kFtOk || status != kFtOk) && h != reported && h != 0 && h != kClosedDriverHandle) {
            // The link failed under us: the monitor looks now, not at the end of its cycle. Once
            // per link, since a lost link keeps failing until the monitor replaces its handle.
            device->CheckLinkSoon();
            reported = h;
        }
        if (status != kFtOk || waiting == 0) {
            // A link that is down fails at once instead of waiting; pause here instead.
            if (waited != kFtOk || status != kFtOk) stop.WaitFor(kDataWaitMs);
            continue;
        }

        pacing.PassBegins(waitBegan, ReadPacing::Clock::now());
        {
            const TesselModel::NotificationBatch batch(*device);
            std::uint32_t remaining = waiting;
            while (remaining > 0) {
                std::uint32_t got = 0;
                const std::uint32_t want = std::min(remaining, kChunkSize);
                if (driver.Read(h, chunk.data(), want, &got) != kFtOk || got == 0) break;
                got = std::min(got, want);
                remaining -= got;
                receiver.Receive(chunk.data(), got, device->LogEnabled() != 0);
            }
        }
        const auto holdOff = pacing.HoldOff(ReadPacing::Clock::now(), CommandUnderWay(*device));
        if (holdOff.count() > 0)
            Signal::WaitAny({&stop, &device->CommandRequested, &device->PromptAwaited, &device->EchoAwaited},
                            static_cast<int>(holdOff.count()));
    }
    return 0;
}

}  // namespace kelvara
