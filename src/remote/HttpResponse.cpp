/*
 * Builds the bytes sent to a browser. ResponseText writes an HTTP/1.1 status line, the fixed
 * protection headers, the route's own headers, a blank line and the body, and EventText formats
 * one server-sent event.
 */
#include "remote/HttpResponse.h"

namespace kelvara::remote {

// Statuses not listed get the reason "Error".
const char* StatusReason(int status) {
    switch (status) {
        case 200: return "OK";
        case 303: return "See Other";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
    }
    return "Error";
}

// An event stream has no Content-Length because its body never ends. For HEAD, Content-Length
// still gives the size of the body that is left out.
std::string ResponseText(const HttpResponse& r, bool headOnly, bool keepAlive) {
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + StatusReason(r.status) + "\r\n";
    auto header = [&out](std::string_view name, std::string_view value) {
        out.append(name).append(": ").append(value).append("\r\n");
    };
    if (!r.contentType.empty()) header("Content-Type", r.contentType);
    if (r.eventStream) {
        header("Cache-Control", "no-store");
        header("Connection", "keep-alive");
    } else {
        header("Content-Length", std::to_string(r.body.size()));
        header("Connection", keepAlive ? "keep-alive" : "close");
    }
    // Everything the page needs comes from this server; nothing may frame it or guess types.
    header("Content-Security-Policy", "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
    header("X-Content-Type-Options", "nosniff");
    header("Referrer-Policy", "no-referrer");
    for (const auto& [k, v] : r.headers) header(k, v);
    out += "\r\n";
    if (!headOnly && !r.eventStream) out += r.body;
    return out;
}

std::string EventText(std::string_view name, std::string_view data) {
    std::string out;
    out.reserve(name.size() + data.size() + 16);
    // The data is written as one "data:" line, so it must hold no line break; compact JSON from
    // dump() holds none.
    out.append("event: ").append(name).append("\ndata: ").append(data).append("\n\n");
    return out;
}

}  // namespace kelvara::remote
