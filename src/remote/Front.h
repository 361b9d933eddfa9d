#pragma once
// A remote front: something that listens on a socket on the I/O thread and serves the bench to
// other programs (SCPI, the HTTP page, the MQTT publisher). `kelvara-cli serve` and the window
// make the fronts they were asked for with one RemoteContext, start them, and stop them before
// the bench goes.
#include <functional>
#include <string>

#include "remote/BenchAccess.h"
#include "remote/ControlLock.h"
#include "remote/IoThread.h"

namespace kelvara::remote {

struct RemoteContext {
    IoThread& io;
    BenchAccess& bench;
    ControlLock& lock;
    // Required from every peer outside the loopback; empty when only the loopback is served (a
    // front then refuses any other peer outright).
    std::string token;
    std::string version;                    // the program's, for *IDN? and the page
    std::function<std::string()> benchName;  // --name, or the board's serial once it is known
};

class Front {
public:
    virtual ~Front() = default;
    virtual std::string Name() const = 0;  // "SCPI", "HTTP", "MQTT"
    // Binds and listens (or connects); false with the reason, and nothing listens. Not from the
    // I/O thread.
    virtual bool Start(std::string* error) = 0;
    // Closes the listener and every client; returns once they are closed (bounded). Not from the
    // I/O thread.
    virtual void Stop() = 0;
    // Where it listens, as bound ("127.0.0.1:5025"; the port the system chose for port 0).
    virtual std::string Where() const = 0;
    virtual int Clients() const = 0;
};

}  // namespace kelvara::remote
