/*
 * Reads a request from all the bytes received so far. ParseHttpRequest returns NeedMore until the
 * blank line and the whole Content-Length body have arrived. It returns Complete with the bytes
 * used, or Refused with a status and reason at the first rule broken. Header names are kept
 * lower-cased in order, so Header, Cookie and KeepAlive look them up by lower-case name. The query
 * stays raw, and FormField decodes one parameter at a time through PercentDecode.
 */
#include "remote/HttpRequest.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kelvara::remote {
namespace {

ParseResult Refuse(int status, std::string reason) {
    ParseResult r;
    r.state = ParseState::Refused;
    r.status = status;
    r.reason = std::move(reason);
    return r;
}

// The characters HTTP allows in a method or header name.
bool IsTokenChar(char c) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char keeps bytes >= 0x80 from reaching tolower as negative values.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Either case is accepted; -1 marks a non-hex character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Header values may hold visible characters, spaces and tabs, and bytes >= 0x80; no controls.
bool CleanValue(std::string_view v) {
    return std::none_of(v.begin(), v.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Tab is the only control allowed; DEL (0x7f) is refused too.
        return (u < 0x20 && c != '\t') || u == 0x7f;
    });
}

}  // namespace

// "a%2Fb" gives "a/b". "%4", "%zz" and "%00" give nullopt. With plusIsSpace set, "a+b" gives "a
// b".
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits of the escape must lie inside the text.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            const char decoded = static_cast<char>(hi * 16 + lo);
            if (decoded == '\0') return std::nullopt;
            out += decoded;
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Splits on '&' and compares the raw, undecoded name exactly, and the first match wins. In
// "a=1&b=x%20y", "b" gives "x y". A field without '=' such as "flag" gives "". An absent name, or
// a bad escape in the matched value, gives nullopt.
std::optional<std::string> FormField(std::string_view form, std::string_view name) {
    while (!form.empty()) {
        const std::size_t amp = form.find('&');
        const std::string_view pair = form.substr(0, amp);
        const std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name) return PercentDecode(eq == std::string_view::npos ? "" : pair.substr(eq + 1), true);
        if (amp == std::string_view::npos) break;
        form.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// The comparison is exact, so the name must be passed in lower case; with repeated headers, the
// first one is returned.
std::optional<std::string_view> HttpRequest::Header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (k == name) return std::string_view(v);
    return std::nullopt;
}

std::optional<std::string> HttpRequest::QueryParameter(std::string_view name) const { return FormField(query, name); }

// Searches every Cookie header, splitting on ';' and trimming each pair. In "a=1; b=2", "b" gives
// "2", returned undecoded; pairs without '=' are skipped.
std::optional<std::string> HttpRequest::Cookie(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (k != "cookie") continue;
        std::string_view rest = v;
        while (!rest.empty()) {
            const std::size_t semi = rest.find(';');
            const std::string_view pair = Trim(rest.substr(0, semi));
            const std::size_t eq = pair.find('=');
            if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
            if (semi == std::string_view::npos) break;
            rest.remove_prefix(semi + 1);
        }
    }
    return std::nullopt;
}

bool HttpRequest::KeepAlive() const {
    const std::string connection = Lower(Header("connection").value_or(""));
    // A substring test, so "Keep-Alive, Upgrade" counts. HTTP/1.1 with no Connection header gives
    // true.
    if (minorVersion == 0) return connection.find("keep-alive") != std::string::npos;
    return connection.find("close") == std::string::npos;
}

ParseResult ParseHttpRequest(std::string_view buffer, const HttpLimits& limits) {
    const std::size_t end = buffer.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        // Without a blank line yet, a buffer that has reached the limit can never hold a valid
        // head: 8192 bytes with no CRLFCRLF gets 431.
        if (buffer.size() >= limits.maxHeaderBytes) return Refuse(431, "request headers over " + std::to_string(limits.maxHeaderBytes) + " bytes");
        return {};
    }
    // end + 4 counts the blank line itself within the limit.
    if (end + 4 > limits.maxHeaderBytes) return Refuse(431, "request headers over " + std::to_string(limits.maxHeaderBytes) + " bytes");
    const std::string_view head = buffer.substr(0, end);
    // A bare LF would let a peer smuggle a line this reader and another one split differently.
    for (std::size_t i = 0; i < head.size(); ++i)
        if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r')) return Refuse(400, "line end without CR");
        else if (head[i] == '\r' && (i + 1 >= head.size() || head[i + 1] != '\n')) return Refuse(400, "CR without line end");

    ParseResult result;
    HttpRequest& req = result.request;

    // Request line: METHOD SP target SP HTTP/1.x
    const std::size_t lineEnd = head.find("\r\n");
    // With no CRLF, the whole head is the request line and there are no headers.
    const std::string_view line = head.substr(0, lineEnd);
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    // The line must have exactly two spaces, so "GET / x HTTP/1.1" is refused.
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
        return Refuse(400, "malformed request line");
    const std::string_view method = line.substr(0, sp1);
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);
    if (method.empty() || !std::all_of(method.begin(), method.end(), IsTokenChar)) return Refuse(400, "malformed method");
    // Only "HTTP/1.0" and "HTTP/1.1" pass; "HTTP/2.0" gets 505, "FOO" gets 400.
    if (version.size() != 8 || version.substr(0, 7) != "HTTP/1." || (version[7] != '0' && version[7] != '1')) {
        if (version.substr(0, 5) == "HTTP/") return Refuse(505, "HTTP version not supported");
        return Refuse(400, "malformed HTTP version");
    }
    req.minorVersion = version[7] - '0';
    if (method != "GET" && method != "HEAD" && method != "POST") return Refuse(405, "method not allowed");
    req.method = std::string(method);
    if (target.size() > limits.maxTargetBytes) return Refuse(414, "request target over " + std::to_string(limits.maxTargetBytes) + " bytes");
    if (target.empty() || target.front() != '/') return Refuse(400, "request target must be a path");
    // Raw spaces, controls and bytes >= 0x7f are refused, so they must arrive percent-encoded.
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) return Refuse(400, "bad character in request target");
    const std::size_t q = target.find('?');
    // Only the path is decoded here, with '+' kept. The query is decoded per parameter later,
    // where '+' means a space.
    auto path = PercentDecode(target.substr(0, q), false);
    if (!path) return Refuse(400, "bad percent escape in path");
    req.path = std::move(*path);
    if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));

    // Headers
    std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!rest.empty()) {
        const std::size_t e = rest.find("\r\n");
        const std::string_view h = rest.substr(0, e);
        rest = e == std::string_view::npos ? std::string_view() : rest.substr(e + 2);
        if (h.empty()) return Refuse(400, "empty header line");
        // Folded continuation lines are refused rather than joined.
        if (h.front() == ' ' || h.front() == '\t') return Refuse(400, "folded header line");
        const std::size_t colon = h.find(':');
        if (colon == std::string_view::npos || colon == 0) return Refuse(400, "header line without a name");
        const std::string_view name = h.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return Refuse(400, "malformed header name");
        const std::string_view value = Trim(h.substr(colon + 1));
        if (!CleanValue(value)) return Refuse(400, "control character in header " + std::string(name));
        // The count is checked before adding, so exactly maxHeaders headers pass and one more is
        // refused.
        if (req.headers.size() >= limits.maxHeaders) return Refuse(431, "more than " + std::to_string(limits.maxHeaders) + " headers");
        req.headers.emplace_back(Lower(name), std::string(value));
    }
    if (req.minorVersion == 1 && !req.Header("host")) return Refuse(400, "HTTP/1.1 request without Host");
    // Any Transfer-Encoding is refused, since a body is read only by Content-Length.
    if (req.Header("transfer-encoding")) return Refuse(501, "transfer codings are not accepted");

    // Body: Content-Length only, one value, bounded.
    std::size_t length = 0;
    bool haveLength = false;
    for (const auto& [k, v] : req.headers) {
        if (k != "content-length") continue;
        std::size_t n = 0;
        // from_chars takes digits only, so a sign, or text after the number, makes the value
        // malformed. Repeated equal values such as "5" and "5" pass; "5" and "6" conflict.
        const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (v.empty() || ec != std::errc() || p != v.data() + v.size()) {
            if (ec == std::errc::result_out_of_range) return Refuse(413, "body too large");
            return Refuse(400, "malformed Content-Length");
        }
        if (haveLength && n != length) return Refuse(400, "conflicting Content-Length");
        length = n;
        haveLength = true;
    }
    if (length > limits.maxBodyBytes) return Refuse(413, "body over " + std::to_string(limits.maxBodyBytes) + " bytes");
    // A GET with "Content-Length: 0" still passes.
    if (req.method != "POST" && length > 0) return Refuse(400, req.method + " with a body");
    if (req.method == "POST" && !haveLength) return Refuse(411, "POST without Content-Length");
    // With the blank line at end = 100 and length 10, the request takes 114 bytes; a 110-byte
    // buffer gives NeedMore. Bytes after total stay for the next request.
    const std::size_t total = end + 4 + length;
    if (buffer.size() < total) return {};
    req.body = std::string(buffer.substr(end + 4, length));
    result.state = ParseState::Complete;
    result.consumed = total;
    return result;
}

}  // namespace kelvara::remote
