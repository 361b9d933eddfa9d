#pragma once
// A stand-in for libftdi that writes down every call it gets (all but the reader's ReadData,
// which it counts) and plays the chip: bytes and failures are fed to the reader through Feed and
// Unplug, and a read with nothing to deliver waits a little for them, as the chip's latency
// timer does.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/libftdi/FtdiCalls.h"

namespace kelvara::testing {

class FakeFtdiLibrary : public FtdiLibrary, public std::enable_shared_from_this<FakeFtdiLibrary> {
public:
    std::unique_ptr<FtdiContext> NewContext() override;

    // Calls in order, "Name(args)".
    std::vector<std::string> Calls() const;
    void ClearCalls();
    std::string CallsText() const;   // joined by spaces

    // The next calls of this name return this result (a negative one is a failure).
    void FailWith(const std::string& name, int result);

    void Feed(const std::string& bytes);
    void Unplug(int libusbStatus);      // the next read returns this status
    void SetModemStatus(std::uint16_t status);

    int ContextsAlive() const;
    int ContextsCreated() const;
    std::string Written() const;
    int Reads() const;
    // Library calls that ran while another one on a context had not returned yet.
    int Overlaps() const { return overlaps_.load(); }

    // Used by the contexts.
    int Record(const std::string& call, const std::string& name);
    int Read(std::uint8_t* buffer, int size);
    int Write(const std::uint8_t* buffer, int size);
    void ContextGone();
    std::uint16_t ModemStatus() const;

private:
    struct InCall {
        explicit InCall(FakeFtdiLibrary& lib) : lib_(lib) {
            if (lib_.active_.fetch_add(1) > 0) lib_.overlaps_.fetch_add(1);
        }
        ~InCall() { lib_.active_.fetch_sub(1); }
        FakeFtdiLibrary& lib_;
    };
    std::atomic<int> active_{0};
    std::atomic<int> overlaps_{0};

    mutable std::mutex mutex_;
    std::condition_variable fed_;
    std::vector<std::string> calls_;
    std::map<std::string, int> results_;
    std::deque<std::uint8_t> incoming_;
    int unplugStatus_ = 0;
    std::uint16_t modemStatus_ = 0;
    int contextsAlive_ = 0;
    int contextsCreated_ = 0;
    int reads_ = 0;
    std::string written_;
};

}  // namespace kelvara::testing
