#pragma once
// The web page and JSON API as one of serve's and the window's fronts ("HTTP").
#include <memory>

#include "remote/BenchWebSource.h"
#include "remote/Front.h"
#include "remote/HttpFront.h"
#include "remote/ListenAddress.h"

namespace kelvara::remote {

class WebFront final : public Front {
public:
    WebFront(RemoteContext context, ListenAddress address, BenchExtras extras);
    ~WebFront() override;

    std::string Name() const override { return "HTTP"; }
    bool Start(std::string* error) override;
    void Stop() override;
    std::string Where() const override;
    int Clients() const override { return http_.Connections(); }

private:
    RemoteContext context_;
    ListenAddress address_;
    BenchWebSource source_;
    HttpFront http_;
    std::unique_ptr<BenchAccess::Subscription> lines_;
    bool started_ = false;
};

}  // namespace kelvara::remote
