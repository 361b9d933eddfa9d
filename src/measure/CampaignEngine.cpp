// The campaign on a thread of its own, for the window.
#include "measure/CampaignEngine.h"

namespace kelvara::measure {

namespace {
// A stopped campaign still puts the bench back: a few commands of up to 2 s each, plus the
// sweep's own end. Far beyond that the thread is joined anyway, since every path of the run ends.
constexpr std::chrono::seconds kStopBound{30};
}  // namespace

const char* CampaignPhaseName(CampaignPhase phase) {
    switch (phase) {
        case CampaignPhase::Preparing: return "preparing";
        case CampaignPhase::Reaching: return "reaching setpoint";
        case CampaignPhase::Settling: return "settling";
        case CampaignPhase::Sweeping: return "sweeping";
        case CampaignPhase::LinkLost: return "link lost, waiting for the board";
        case CampaignPhase::Restoring: return "putting the bench back";
    }
    return "";
}

CampaignEngine::~CampaignEngine() {
    Stop();
    Wait(kStopBound);
    Join();
}

bool CampaignEngine::Start(BenchPort& bench, CampaignOptions options, CampaignObserver observer, ResultFiles* files) {
    if (running_.load()) return false;
    Join();
    {
        std::lock_guard lock(mutex_);
        outcome_.reset();
    }
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this, &bench, options = std::move(options), observer = std::move(observer), files] {
        const CampaignOutcome outcome = RunCampaign(bench, options, stop_, observer, files);
        {
            std::lock_guard lock(mutex_);
            outcome_ = outcome;
            running_ = false;
            finished_.notify_all();
        }
        // Told last, so that whoever hears of the end can start the next campaign at once.
        if (observer.finished) observer.finished(outcome);
    });
    return true;
}

void CampaignEngine::Stop() { stop_ = true; }

bool CampaignEngine::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return finished_.wait_for(lock, timeout, [this] { return !running_.load(); });
}

std::optional<CampaignOutcome> CampaignEngine::Outcome() const {
    std::lock_guard lock(mutex_);
    return outcome_;
}

void CampaignEngine::Join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace kelvara::measure
