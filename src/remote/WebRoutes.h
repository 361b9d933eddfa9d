#pragma once
// What the web front answers to each request: the page and its assets (built into the program),
// the JSON API, the event stream, and the token form for clients from other machines. Read-only by
// construction: no route reaches anything that changes the bench. Pure apart from the source it
// reads.
#include <functional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "remote/HttpRequest.h"
#include "remote/HttpResponse.h"

namespace kelvara::remote {

// The bench as the page reads it. Called on the remote I/O thread; each call returns at once
// (copies of what the bench session holds, no board round trip).
class WebSource {
public:
    virtual ~WebSource() = default;
    virtual nlohmann::json Snapshot() = 0;
    virtual nlohmann::json Status() = 0;
    virtual nlohmann::json Trend(int seconds) = 0;
    virtual nlohmann::ordered_json Results() = 0;  // rows keyed in results.csv's column order
};

struct WebAccess {
    // True for a peer on another machine: it must show the token (cookie or the form) first.
    bool tokenRequired = false;
    // Compares a presented token with the bench's (in constant time).
    std::function<bool(std::string_view token)> tokenValid;
};

inline constexpr std::string_view kTokenCookie = "kelvara_token";
inline constexpr std::string_view kEventsPath = "/api/v1/events";

HttpResponse Route(const HttpRequest& request, WebSource& source, const WebAccess& access);

// A refusal of the request reader as an answer: the status and a one-line text naming the fault.
HttpResponse RefusalResponse(int status, std::string_view reason);

}  // namespace kelvara::remote
