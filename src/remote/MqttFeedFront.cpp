/*
 * Wraps MqttFront as a serve front. Start starts the publisher and then subscribes to the bench's
 * lines, forwarding each as a snapshot. Stop drops the subscription, then stops the publisher on
 * the I/O thread.
 */
#include "remote/MqttFeedFront.h"

#include "remote/ListenAddress.h"

namespace kelvara::remote {

MqttFeedFront::MqttFeedFront(RemoteContext context, MqttFrontOptions options, BenchExtras extras)
    : context_(context),
      where_(std::string(options.broker.tls ? "mqtts://" : "mqtt://") + ListenAddressText(options.broker.host, static_cast<std::uint16_t>(options.broker.port))),
      source_(context, std::move(extras)),
      mqtt_(context.io.Context(), source_, std::move(options)) {}

MqttFeedFront::~MqttFeedFront() { Stop(); }

bool MqttFeedFront::Start(std::string* error) {
    if (!mqtt_.Start(error)) return false;
    started_ = true;
    // The subscription is made only after the publisher started, so no line reaches a front that
    // failed to start.
    lines_ = context_.bench.SubscribeLines([this](const BenchReading& r) { mqtt_.PushSnapshot({r.values, r.captured, r.connected}); });
    return true;
}

void MqttFeedFront::Stop() {
    if (!started_) return;
    started_ = false;
    // Dropped first so that no new line reaches mqtt_ while it stops.
    lines_.reset();
    // Run on the I/O thread so the publisher cancels its timers there; the 5 s bound leaves room
    // for its shutdownWait.
    context_.io.RunAndWait([this] { mqtt_.Stop(); }, std::chrono::milliseconds(5000));
}

std::string MqttFeedFront::Where() const { return where_; }

}  // namespace kelvara::remote
