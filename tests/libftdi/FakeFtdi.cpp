/*
 * Implements the fake library's bookkeeping and the per-context object that passes each
 * libftdi-style call on to it. Every context method except ReadData turns its arguments into a
 * "Name(args)" line and hands it to Record, which appends it under the mutex and returns whatever
 * FailWith set for that name, or 0. Bytes travel from Feed into a deque that Read drains, and from
 * WriteData into the written string; Unplug sets a status that reads return once the deque is
 * empty. Contexts hold the library by shared_ptr, so NewContext needs the library to be owned by
 * one already, and each context's destructor lowers the alive count.
 */
#include "FakeFtdi.h"

#include <algorithm>
#include <chrono>
#include <sstream>

namespace kelvara::testing {
namespace {

// What a chip with an idle line does: answers an empty read after its latency period.
constexpr std::chrono::milliseconds kIdleRead{3};

// Values are printed as int in hex, so a uint8_t argument shows as digits rather than as a
// character: 17 becomes "0x11".
std::string Hex(int value) {
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

class FakeContext final : public FtdiContext {
public:
    // The shared_ptr keeps the library alive for as long as any context exists, even after the
    // test drops its own pointer.
    explicit FakeContext(std::shared_ptr<FakeFtdiLibrary> lib) : lib_(std::move(lib)) {}
    // Free is recorded before the alive count drops, so a test that sees the count fall also finds
    // Free in the calls.
    ~FakeContext() override {
        lib_->Record("Free", "Free");
        lib_->ContextGone();
    }

    int SetInterface(int channel) override {
        // Channel 0 is logged as A and 1 as B, matching the lettered channel names.
        return lib_->Record("SetInterface(" + std::string(1, static_cast<char>('A' + channel)) + ")", "SetInterface");
    }
    int OpenDevice(const UsbDeviceAddress& a) override {
        std::string ports;
        // Ports are joined with dots, so {1, 4} logs as "1.4"; the ids print as four hex digits
        // each, e.g. "0403:6010".
        for (auto p : a.ports) ports += (ports.empty() ? "" : ".") + std::to_string(p);
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x:%04x", a.vendorId, a.productId);
        return lib_->Record("OpenDevice(" + std::string(ids) + " bus " + std::to_string(a.bus) + " ports " + ports + ")",
                            "OpenDevice");
    }
    int CloseDevice() override { return lib_->Record("CloseDevice", "CloseDevice"); }
    int ResetDevice() override { return lib_->Record("ResetDevice", "ResetDevice"); }
    int SetBaudRate(int rate) override { return lib_->Record("SetBaudRate(" + std::to_string(rate) + ")", "SetBaudRate"); }
    int SetLineProperty(int bits, int stop, int parity) override {
        return lib_->Record("SetLineProperty(" + std::to_string(bits) + "," + std::to_string(stop) + "," +
                                std::to_string(parity) + ")",
                            "SetLineProperty");
    }
    int SetFlowControl(int mode) override { return lib_->Record("SetFlowControl(" + Hex(mode) + ")", "SetFlowControl"); }
    int SetFlowControlXonXoff(std::uint8_t xon, std::uint8_t xoff) override {
        return lib_->Record("SetFlowControlXonXoff(" + Hex(xon) + "," + Hex(xoff) + ")", "SetFlowControlXonXoff");
    }
    int SetEventChar(std::uint8_t ch, std::uint8_t en) override {
        return lib_->Record("SetEventChar(" + Hex(ch) + "," + std::to_string(en) + ")", "SetEventChar");
    }
    int SetErrorChar(std::uint8_t ch, std::uint8_t en) override {
        return lib_->Record("SetErrorChar(" + Hex(ch) + "," + std::to_string(en) + ")", "SetErrorChar");
    }
    int SetDtr(int state) override { return lib_->Record("SetDtr(" + std::to_string(state) + ")", "SetDtr"); }
    int SetRts(int state) override { return lib_->Record("SetRts(" + std::to_string(state) + ")", "SetRts"); }
    int SetLatencyTimer(std::uint8_t ms) override {
        return lib_->Record("SetLatencyTimer(" + std::to_string(ms) + ")", "SetLatencyTimer");
    }
    int Flush(FtdiFlush which) override {
        const char* name = which == FtdiFlush::Rx ? "rx" : which == FtdiFlush::Tx ? "tx" : "both";
        return lib_->Record(std::string("Flush(") + name + ")", "Flush");
    }
    int PollModemStatus(std::uint16_t* status) override {
        *status = lib_->ModemStatus();
        return lib_->Record("PollModemStatus", "PollModemStatus");
    }
    // Reads bypass Record: they are counted by Reads(), never appear in Calls(), and FailWith
    // cannot make them fail; only Unplug can.
    int ReadData(std::uint8_t* buffer, int size) override { return lib_->Read(buffer, size); }
    int WriteData(const std::uint8_t* buffer, int size) override {
        // A failure set for WriteData is returned before any byte reaches Written(); otherwise the
        // whole buffer is taken and its size returned.
        int result = lib_->Record("WriteData(" + std::to_string(size) + ")", "WriteData");
        return result < 0 ? result : lib_->Write(buffer, size);
    }
    // These return void, so any failure set for them is dropped and only the call is logged.
    void SetReadTimeout(int ms) override { lib_->Record("SetReadTimeout(" + std::to_string(ms) + ")", "SetReadTimeout"); }
    void SetWriteTimeout(int ms) override { lib_->Record("SetWriteTimeout(" + std::to_string(ms) + ")", "SetWriteTimeout"); }

private:
    std::shared_ptr<FakeFtdiLibrary> lib_;
};

}  // namespace

// "New" is logged directly rather than through Record, so it cannot be made to fail and does not
// count toward Overlaps. The lock is released before the context is built; shared_from_this
// requires the library to be owned by a shared_ptr.
std::unique_ptr<FtdiContext> FakeFtdiLibrary::NewContext() {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back("New");
        ++contextsAlive_;
        ++contextsCreated_;
    }
    return std::make_unique<FakeContext>(shared_from_this());
}

std::vector<std::string> FakeFtdiLibrary::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeFtdiLibrary::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// Copies the calls under one lock, then joins them outside it: {"New", "SetInterface(A)"} gives
// "New SetInterface(A)".
std::string FakeFtdiLibrary::CallsText() const {
    std::string text;
    for (const auto& call : Calls()) text += (text.empty() ? "" : " ") + call;
    return text;
}

// The result stays in the map, so it applies to every later call of that name, not only the next
// one; setting it again replaces it.
void FakeFtdiLibrary::FailWith(const std::string& name, int result) {
    std::lock_guard lock(mutex_);
    results_[name] = result;
}

void FakeFtdiLibrary::Feed(const std::string& bytes) {
    {
        std::lock_guard lock(mutex_);
        incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
    }
    // The notify comes after the lock is released, so a woken Read can take the mutex at once.
    fed_.notify_all();
}

// Nothing here resets the status. Once it is set, every read that finds no queued bytes returns it
// without waiting, while bytes fed earlier are still delivered first.
void FakeFtdiLibrary::Unplug(int libusbStatus) {
    {
        std::lock_guard lock(mutex_);
        unplugStatus_ = libusbStatus;
    }
    fed_.notify_all();
}

void FakeFtdiLibrary::SetModemStatus(std::uint16_t status) {
    std::lock_guard lock(mutex_);
    modemStatus_ = status;
}

int FakeFtdiLibrary::ContextsAlive() const {
    std::lock_guard lock(mutex_);
    return contextsAlive_;
}

int FakeFtdiLibrary::ContextsCreated() const {
    std::lock_guard lock(mutex_);
    return contextsCreated_;
}

std::string FakeFtdiLibrary::Written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

int FakeFtdiLibrary::Reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

// InCall is taken before the mutex, so two calls that are both inside the library count as an
// overlap even while one waits for the lock. name is the key for FailWith; call is the logged
// text.
int FakeFtdiLibrary::Record(const std::string& call, const std::string& name) {
    InCall inCall(*this);
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    auto it = results_.find(name);
    return it == results_.end() ? 0 : it->second;
}

int FakeFtdiLibrary::Read(std::uint8_t* buffer, int size) {
    InCall inCall(*this);
    std::unique_lock lock(mutex_);
    ++reads_;
    // Returns at once if bytes or an unplug status are pending; otherwise it waits up to
    // kIdleRead. The wait releases the mutex, so Feed and other calls can run meanwhile.
    fed_.wait_for(lock, kIdleRead, [&] { return !incoming_.empty() || unplugStatus_ != 0; });
    if (!incoming_.empty()) {
        // At most size bytes are delivered: with 5 queued and size 3, it returns 3 and leaves 2
        // for the next read.
        int n = std::min<int>(size, static_cast<int>(incoming_.size()));
        std::copy_n(incoming_.begin(), n, buffer);
        incoming_.erase(incoming_.begin(), incoming_.begin() + n);
        return n;
    }
    // With no bytes this is 0, an empty read, until Unplug sets a status.
    return unplugStatus_;
}

// There is no InCall here, because WriteData has already counted the call through Record.
int FakeFtdiLibrary::Write(const std::uint8_t* buffer, int size) {
    std::lock_guard lock(mutex_);
    written_.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
    return size;
}

void FakeFtdiLibrary::ContextGone() {
    std::lock_guard lock(mutex_);
    --contextsAlive_;
}

std::uint16_t FakeFtdiLibrary::ModemStatus() const {
    std::lock_guard lock(mutex_);
    return modemStatus_;
}

}  // namespace kelvara::testing
