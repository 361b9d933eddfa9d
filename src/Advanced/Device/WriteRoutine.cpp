#include "Advanced/Device/WriteRoutine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "Advanced/Device/Tessel_device.h"
#include "platform/DiagLog.h"

namespace kelvara {

constexpr int kCommandTimeoutMs = 2000;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEchoTimeoutMs = 500;
// Bounds each slice of the wait for a spoiled entry to close.
constexpr int kEntryCloseSliceMs = 50;
// With nothing to do the routine sleeps on its signals, which wake it for everything it serves;
// this only bounds the sleep.
constexpr int kIdleSleepMs = 1000;
// When the driver refuses at once (link down), the next try waits this long.
constexpr int kRefusedRetryMs = 20;

// True only when the byte left whole: a write that timed out reports success with nothing
// written, and a CR that never left would leave the routine waiting for a prompt.
bool WriteByte(TTesselDevice& device, char byte) {
    std::uint32_t written = 0;
    return device.Driver().Write(device.DriverHandle(), &byte, 1, &written) == kFtOk && written == 1;
}

enum class Typed { Echoed, NothingTyped, EntrySpoiled, Stopped };

// One run over the command: each character armed, written and awaited in turn. The run number
// tags the echo watch, so an echo that belongs to another run confirms nothing here.
Typed TypeCommand(TTesselDevice& device, const std::string& command, std::uint32_t run) {
    Signal& stop = device.WriteStop();
    for (int j = 0; j < static_cast<int>(command.size()); ++j) {
        // Its caller gave up, or a new SendCommand replaced LastCmd: finishing this command now
        // would run it behind the caller's back, or finish a piece of it with the new one.
        if (!device.CommandAwaited() || device.LastCmd() != command)
            return j == 0 ? Typed::NothingTyped : Typed::EntrySpoiled;
        // The watch is armed before the character goes out: a quick board's echo can reach the
        // Read routine before this thread would get round to arming it afterwards.
        device.EchoReceived.Reset();
        device.ArmEcho(run, j);
        device.EchoAwaited.Set();
        if (!WriteByte(device, command[static_cast<std::size_t>(j)])) {
            device.EchoAwaited.Reset();
            return Typed::EntrySpoiled;
        }
        const int woke = Signal::WaitAny({&device.EchoReceived, &stop}, kEchoTimeoutMs);
        if (woke == 0 && device.EchoMatches(run, j)) continue;
        device.EchoAwaited.Reset();
        device.EchoReceived.Reset();
        if (woke == 1) return Typed::Stopped;
        DiagLog::SendValue("нет подтверждения эхо LastCmd", command);
        return Typed::EntrySpoiled;
    }
    if (device.LastCmd() != command) return Typed::EntrySpoiled;
    device.CommandDone.Set();
    device.NoteCommandDone();
    return Typed::Echoed;
}

// Clears a request whose caller has given up. A SendCommand that starts meanwhile counts itself as
// waiting before it raises its request, so the second look keeps its request from being lost.
void DropUnawaitedRequest(TTesselDevice& device) {
    device.CommandRequested.Reset();
    if (device.CommandAwaited()) device.CommandRequested.Set();
}

// Set while the board's entry holds characters of a run that failed.
struct SpoiledEntry {
    bool open = false;
    Clock::time_point giveUpAt;
};

// Waits (one slice) for the board to close a spoiled entry. True once it is closed or taken as
// closed; then the command is asked for again if a caller still waits, and dropped otherwise.
bool AwaitEntryClosed(TTesselDevice& device, SpoiledEntry& entry) {
    const auto now = Clock::now();
    const bool closed = device.EntryClosed.IsSet() || !device.Connected() || now >= entry.giveUpAt;
    if (!closed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(entry.giveUpAt - now).count();
        Signal::WaitAny({&device.EntryClosed, &device.WriteStop()},
                        static_cast<int>(std::clamp<long long>(left, 1, kEntryCloseSliceMs)));
        return false;
    }
    entry.open = false;
    device.PromptReceived.Reset();
    if (device.CommandAwaited())
        device.CommandRequested.Set();
    else
        DropUnawaitedRequest(device);
    return true;
}

}  // namespace

int TesselWriteRoutine(TCustomDevice_Varn* base) {
    auto* device = dynamic_cast<TTesselDevice*>(base);
    if (device == nullptr) return 1;
    Signal& stop = device->WriteStop();
    SpoiledEntry spoiled;

    std::uint64_t link = device->LinksOpened();
    while (!stop.IsSet()) {
        const std::uint64_t linkNow = device->LinksOpened();
        if (!device->Connected() || linkNow != link) {
            // A prompt belongs to the link it came on. Kept across a lost link, it would make the
            // routine type the old command into the new link without an opening CR, where a
            // board echoes nothing and stray telemetry digits pass for the echoes. The count of
            // links tells a loss the routine slept through.
            link = linkNow;
            device->PromptReceived.Reset();
            device->PromptAwaited.Reset();
        }
        if (spoiled.open && !AwaitEntryClosed(*device, spoiled)) continue;

        bool refused = false;
        if (device->CommandRequested.IsSet()) {
            if (!device->CommandAwaited()) {
                // Its caller gave up before it could go out (link down, entry being closed).
                DropUnawaitedRequest(*device);
                continue;
            }
            // Armed before the CR for the same reason as the echo watch: the prompt may be back
            // before this thread runs again.
            device->EntryClosed.Reset();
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
                Signal::WaitAny({&device->CommandRequested, &device->PromptReceived, &stop}, kIdleSleepMs);
            continue;
        }
        device->PromptReceived.Reset();

        const Typed typed = TypeCommand(*device, device->LastCmd(), device->NextEchoRun());
        if (typed == Typed::Stopped) break;
        if (typed == Typed::NothingTyped) {
            // The caller gave up while the prompt was on its way: close the empty entry, which
            // the board takes as no command, so the next opening CR fetches a prompt again.
            WriteByte(*device, TesselModel::kTerminator);
            continue;
        }
        if (typed == Typed::EntrySpoiled) {
            spoiled.open = true;
            spoiled.giveUpAt = Clock::now() + std::chrono::milliseconds(device->EntryCloseWaitMs());
            continue;
        }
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
    const std::lock_guard turn(sendTurn_);
    CommandDone.Reset();
    const std::uint64_t before = CommandsDone();
    StoreLastCmd(text);
    // No purge of the driver's buffers here. Received bytes never go stale (the Read routine
    // drains them as they come), so a purge only ever destroyed the answer to the previous
    // command when commands follow each other as the window's start-up sequence sends them; and
    // the transmit side may still hold that command's closing CR, without which the board's
    // entry stays open and this command's opening CR closes it instead of fetching a prompt.
    BeginAwaitingCommand();
    CommandRequested.Set();
    const bool done = WaitForCommandDone(before, kelvara::kCommandTimeoutMs);
    EndAwaitingCommand();
    return done;
}
