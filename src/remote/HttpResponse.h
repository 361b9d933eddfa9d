#pragma once
// An HTTP answer of the web front and its bytes on the wire.
#include <string>
#include <utility>
#include <vector>

namespace kelvara::remote {

struct HttpResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool eventStream = false;  // the connection stays open and carries pushed events
    bool authFailed = false;   // a wrong token: the server answers late and logs it
};

const char* StatusReason(int status);  // "OK", "Not Found", ...

// Status line, headers (Content-Length, Connection, the page's security headers) and, unless
// `headOnly`, the body. An event stream gets its headers only; its events follow.
std::string ResponseText(const HttpResponse& response, bool headOnly, bool keepAlive);

// One server-sent event: "event: NAME\ndata: TEXT\n\n" (TEXT must hold no line end; JSON as
// dumped has none).
std::string EventText(std::string_view name, std::string_view data);

}  // namespace kelvara::remote
