#pragma once
// The HTTP front's request reader: a pure function over the bytes received so far. It takes
// nothing on trust from the peer: every part has a bound, and whatever is malformed or too big is
// refused with the status to answer (4xx, 5xx for an HTTP version or a feature it does not speak)
// before any of it reaches a route. It reads HTTP/1.0 and 1.1 requests with CR LF line ends, a
// body only with Content-Length (the page's token form), and no chunked bodies.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvara::remote {

struct HttpLimits {
    std::size_t maxHeaderBytes = 8192;  // request line and headers, up to the empty line
    std::size_t maxTargetBytes = 2048;
    std::size_t maxHeaders = 64;
    std::size_t maxBodyBytes = 1024;
};

struct HttpRequest {
    std::string method;   // "GET", "HEAD" or "POST"
    std::string path;     // percent-decoded, starts with '/'
    std::string query;    // as sent, without '?'
    int minorVersion = 1;  // HTTP/1.x
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, values trimmed
    std::string body;

    // The first header of that (lower-case) name.
    std::optional<std::string_view> Header(std::string_view name) const;
    // A query parameter, percent-decoded; nullopt when absent or badly encoded.
    std::optional<std::string> QueryParameter(std::string_view name) const;
    std::optional<std::string> Cookie(std::string_view name) const;
    // HTTP/1.1 keeps the connection unless "Connection: close"; 1.0 only with "keep-alive".
    bool KeepAlive() const;
};

enum class ParseState { NeedMore, Complete, Refused };

struct ParseResult {
    ParseState state = ParseState::NeedMore;
    HttpRequest request;      // when Complete
    std::size_t consumed = 0;  // bytes of the buffer the request took, when Complete
    int status = 0;            // when Refused: 400, 405, 411, 413, 414, 431, 501, 505
    std::string reason;        // when Refused: what was wrong, for the answer and the log
};

ParseResult ParseHttpRequest(std::string_view buffer, const HttpLimits& limits = {});

// %XX decoding; "+" stays "+" in a path and means a space in a query or form field. nullopt for
// a broken escape or an encoded NUL.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace);

// A field of an application/x-www-form-urlencoded text ("a=1&b=2"), or of a query.
std::optional<std::string> FormField(std::string_view form, std::string_view name);

}  // namespace kelvara::remote
