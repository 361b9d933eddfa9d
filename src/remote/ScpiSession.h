#pragma once
// One SCPI client's conversation with the bench, without the socket: each line is executed in
// order, answers are handed to the connection, errors go to this client's own queue. Queries read
// the bench's current reading; settings go to the command queue and complete later; *OPC? waits
// (the connection stops feeding lines) until every earlier setting of this client has completed.
// Runs on one thread, the connection's; the bench's completions are posted back to it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "remote/BenchAccess.h"
#include "remote/ControlLock.h"
#include "remote/ScpiErrors.h"
#include "remote/ScpiParser.h"

namespace kelvara::remote {

struct ScpiClient {
    ControlLock::Holder id = ControlLock::kFree;
    std::string peer;                // "192.0.2.7:40112", for the log
    std::string token;               // the token it must give first; empty: none needed
};

struct ScpiHooks {
    std::function<void(std::string answer)> answer;            // one answer, without its "\n"
    std::function<void()> resume;                              // a waiting *OPC? has been answered
    std::function<void(std::function<void()> task)> post;      // runs `task` on the session's thread
};

class ScpiSession : public std::enable_shared_from_this<ScpiSession> {
public:
    enum class Flow { Next, WaitForCompletion, Pause };
    struct Step {
        Flow flow = Flow::Next;
        std::chrono::milliseconds pause{0};  // with Flow::Pause: read nothing more for this long
    };

    // A failed SYSTem:AUTH holds the client's next line back for this long times its failures so
    // far (at most kMaxAuthPause), so guessing costs time.
    static constexpr std::chrono::milliseconds kAuthPause{1000};
    static constexpr std::chrono::milliseconds kMaxAuthPause{10000};

    ScpiSession(BenchAccess& bench, ControlLock& lock, ScpiClient client, std::string version, ScpiHooks hooks);
    ~ScpiSession();  // releases the control lock if this client held it

    Step Execute(std::string_view line);
    // What the connection found before a line could be executed.
    void LineOverrun() { errors_.Push(kInputBufferOverrun); }
    void LineDropped() { errors_.Push(kQueueOverflow); }

    bool Authenticated() const { return authenticated_; }
    int PendingSettings() const { return pending_; }
    const ScpiErrorQueue& Errors() const { return errors_; }

private:
    Step Query(const ScpiRequest& r);
    void Control(const ScpiRequest& r);
    bool CheckValue(const ScpiRequest& r, measure::CampaignPlan* plan);
    void Submit(std::vector<std::string> commands);
    void Completed(bool confirmed);

    BenchAccess& bench_;
    ControlLock& lock_;
    ScpiClient client_;
    std::string version_;
    ScpiHooks hooks_;
    ScpiErrorQueue errors_;
    bool authenticated_;
    int authFailures_ = 0;
    int pending_ = 0;          // settings submitted and not yet completed
    bool waitingOpc_ = false;  // a *OPC? awaits pending_ == 0
};

}  // namespace kelvara::remote
