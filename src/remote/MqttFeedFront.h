#pragma once
// The MQTT publisher as one of serve's fronts ("MQTT"): it listens on nothing, it connects out.
#include <memory>

#include "remote/BenchWebSource.h"
#include "remote/Front.h"
#include "remote/MqttFront.h"

namespace kelvara::remote {

class MqttFeedFront final : public Front {
public:
    MqttFeedFront(RemoteContext context, MqttFrontOptions options, BenchExtras extras);
    ~MqttFeedFront() override;

    std::string Name() const override { return "MQTT"; }
    bool Start(std::string* error) override;
    void Stop() override;
    std::string Where() const override;
    int Clients() const override { return 0; }

private:
    RemoteContext context_;
    std::string where_;
    BenchWebSource source_;
    MqttFront mqtt_;
    std::unique_ptr<BenchAccess::Subscription> lines_;
    bool started_ = false;
};

}  // namespace kelvara::remote
