/*
 * Wires the HTTP front to the remote context. Construction builds the web source and the HTTP
 * server on the context's I/O loop. Start listens there and then subscribes to bench lines so each
 * one is pushed to the server; Stop undoes both in reverse order.
 */
#include "remote/WebFront.h"

#include "remote/RemoteToken.h"

namespace kelvara::remote {
namespace {

HttpFrontOptions OptionsFor(const RemoteContext& context, const ListenAddress& address) {
    HttpFrontOptions options;
    options.address = address.host;
    options.port = address.port;
    // Without a bench token no validator is set.
    if (!context.token.empty())
        options.tokenValid = [token = context.token](std::string_view given) { return TokenMatches(std::string(given), token); };
    return options;
}

}  // namespace

WebFront::WebFront(RemoteContext context, ListenAddress address, BenchExtras extras)
    : context_(context),
      address_(std::move(address)),
      source_(context, std::move(extras)),
      http_(context.io.Context(), source_, OptionsFor(context, address_)) {}

WebFront::~WebFront() { Stop(); }

bool WebFront::Start(std::string* error) {
    bool listening = false;
    // Listen runs on the I/O thread. If that fails or cannot be run, Start returns false with no
    // subscription made.
    if (!context_.io.RunAndWait([&] { listening = http_.Listen(error); }) || !listening) return false;
    started_ = true;
    // The subscription is made only after listening succeeds, so no line is pushed to a server
    // that is not up.
    lines_ = context_.bench.SubscribeLines([this](const BenchReading& r) { http_.PushSnapshot({r.values, r.captured, r.connected}); });
    return true;
}

void WebFront::Stop() {
    if (!started_) return;
    started_ = false;
    lines_.reset();  // no line reaches the front from here on
    context_.io.RunAndWait([this] { http_.Stop(); });
}

// The port is read back from the server rather than taken from address_.
std::string WebFront::Where() const { return ListenAddressText(address_.host, static_cast<std::uint16_t>(http_.Port())); }

}  // namespace kelvara::remote
