#pragma once
// The remote fronts on one bench session as a set that is turned on and off: SCPI, the HTTP page
// and the MQTT publisher on one I/O thread of their own, one control lock shared with whoever
// else acts on the bench (the window), each run started remotely in a session folder of its own.
// Start and Stop from one thread (the owner's, never the I/O thread); the counts and the lock may
// be read from any.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "measure/BenchSession.h"
#include "remote/BenchWebSource.h"
#include "remote/ControlLock.h"
#include "remote/Front.h"
#include "remote/ListenAddress.h"
#include "remote/MqttFront.h"
#include "remote/ServedRunFiles.h"

namespace kelvara::remote {

struct FrontsChoice {
    std::optional<ListenAddress> scpi;
    std::optional<ListenAddress> http;
    // Its name and queue folder are filled in here when left empty.
    std::optional<MqttFrontOptions> mqtt;
    // Required of every peer outside the loopback; empty: such peers are refused outright.
    std::string token;
};

// How one front's start went: `error` empty while it runs at `where`.
struct FrontStart {
    std::string name;
    std::string where;
    std::string error;
};

class BenchFronts {
public:
    struct Identity {
        RunFilesPlace place;                    // where remotely started runs keep their files
        std::string version;                    // for *IDN? and the page
        std::function<std::string()> name;      // the bench's name; the board's serial when empty
        std::function<RecordingStatus()> recording;  // none: "not recording"
    };

    BenchFronts(measure::BenchSession& session, Identity identity);
    ~BenchFronts();  // Stop()
    BenchFronts(const BenchFronts&) = delete;
    BenchFronts& operator=(const BenchFronts&) = delete;

    // Starts every front chosen; one that cannot listen is reported and the others run. Stops
    // whatever ran before first.
    std::vector<FrontStart> Start(const FrontsChoice& choice);
    // Closes every front and ends the I/O thread, each with its bounded wait.
    void Stop();
    bool Running() const { return !fronts_.empty(); }
    // Remote clients connected now, all fronts together.
    int Clients() const;
    ControlLock& Lock() { return lock_; }

private:
    measure::BenchSession& session_;
    Identity identity_;
    ControlLock lock_;
    std::unique_ptr<BenchAccess> access_;
    std::unique_ptr<IoThread> io_;
    // Filled before the first front starts and emptied after the last one stopped: the I/O thread
    // counts clients over it meanwhile.
    std::vector<std::unique_ptr<Front>> fronts_;
};

}  // namespace kelvara::remote
