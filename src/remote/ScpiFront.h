#pragma once
// SCPI over a raw TCP socket (port 5025 by convention): "\n"-terminated lines, one ScpiSession per
// connection. A line over 1 KiB is discarded whole (-363); while a client's lines wait (behind a
// *OPC? or a failed SYSTem:AUTH) at most 100 are kept and the rest dropped (-350); a client that
// does not read its answers is not read from until it does. Nothing one client does slows another.
#include <memory>

#include "remote/Front.h"
#include "remote/ListenAddress.h"

namespace kelvara::remote {

class ScpiFront final : public Front {
public:
    static constexpr std::size_t kMaxWaitingLines = 100;
    static constexpr std::size_t kMaxClients = 64;
    // Answers a client has not read yet, beyond which its lines are no longer read.
    static constexpr std::size_t kMaxUnsentBytes = 64 * 1024;

    ScpiFront(RemoteContext context, ListenAddress address);
    ~ScpiFront() override;

    std::string Name() const override { return "SCPI"; }
    bool Start(std::string* error) override;
    void Stop() override;
    std::string Where() const override;
    int Clients() const override;
    // Lines received and not yet executed, over every client (what a flood has piled up).
    std::size_t WaitingLines() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace kelvara::remote
