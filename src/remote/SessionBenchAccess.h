#pragma once
// The remote fronts' view of the process's bench session: readings and identity as the session
// has them, settings through its command queue, sweeps and campaigns on its engines, each run's
// files in a session folder of its own under `place`. The only file of the remote fronts that
// knows the session.
#include <memory>

#include "measure/BenchSession.h"
#include "remote/BenchAccess.h"
#include "remote/ServedRunFiles.h"

namespace kelvara::remote {

class SessionBenchAccess final : public BenchAccess {
public:
    SessionBenchAccess(measure::BenchSession& session, RunFilesPlace place);
    ~SessionBenchAccess() override;

    BenchReading Reading() const override;
    std::string Serial() const override;
    std::optional<measure::SetpointLimits> Limits() const override;
    bool PcMode() const override;
    void Submit(std::vector<std::string> commands, Completion done) override;
    bool StartSweep(const SweepRequest& request, std::string* error) override;
    RunProgress SweepState() const override;
    void AbortSweep() override;
    std::optional<std::string> SweepResultRow() const override;
    std::vector<std::string> ResultRows() const override;
    bool StartCampaign(const measure::CampaignPlan& plan, std::string* error) override;
    RunProgress CampaignState() const override;
    void AbortCampaign() override;
    std::unique_ptr<Subscription> SubscribeLines(LineListener listener) override;

    // What the engines report, kept for the queries; shared with their callbacks, which may
    // outlive this object by a moment.
    struct Runs;

private:
    measure::BenchSession& session_;
    RunFilesPlace place_;
    std::shared_ptr<Runs> runs_;
};

}  // namespace kelvara::remote
