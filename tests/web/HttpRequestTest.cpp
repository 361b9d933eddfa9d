// The HTTP request reader: what it takes, what it waits for, and what it refuses with which status.
#include <gtest/gtest.h>

#include "remote/HttpRequest.h"

using namespace kelvara::remote;

namespace {

// One row of the refusal table: a label that is printed with any failure, the raw bytes handed to
// the reader, and the HTTP status the reader must answer with.
struct Refusal {
    const char* name;
    std::string text;
    int status;
};

}  // namespace

TEST(HttpRequest, RefusesMalformedAndOversizeRequests) {
    // A target of 3001 characters ('/' and 3000 'a') must get 414. The whole request is far
    // smaller than the 9000-byte header case below, so the refusal comes from the target's own
    // limit.
    const std::string longTarget = "GET /" + std::string(3000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n";
    // The lambda is called at once, so the table can hold the result as a const value. Host and 70
    // X-n lines make 71 headers in about 650 bytes: 10 lines of 8 bytes and 60 of 9. That is
    // smaller than the 3000-byte target the reader accepts for size, so the 431 must come from the
    // count.
    const std::string manyHeaders = [] {
        std::string s = "GET / HTTP/1.1\r\nHost: x\r\n";
        for (int i = 0; i < 70; ++i) s += "X-" + std::to_string(i) + ": y\r\n";
        return s + "\r\n";
    }();
    // Notable expectations: OPTIONS with '*' gets 405, the method's refusal rather than one for
    // the target. An unfinished 9000-byte header gets 431 instead of NeedMore. A length that
    // overflows gets 413 rather than 400. Two Content-Length lines get 400 even with a body
    // present.
    const Refusal cases[] = {
        {"no spaces", "GET\r\n\r\n", 400},
        {"extra space", "GET / x HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"lower-case version", "GET / http/1.1\r\nHost: x\r\n\r\n", 400},
        {"HTTP/2", "GET / HTTP/2.0\r\nHost: x\r\n\r\n", 505},
        {"unknown method", "DELETE / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"method with a control", "G\x01T / HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"absolute target", "GET http://x/ HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"asterisk target", "OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"broken escape", "GET /%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"cut escape", "GET /a%4 HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"encoded NUL", "GET /a%00b HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"target too long", longTarget, 414},
        {"1.1 without Host", "GET / HTTP/1.1\r\n\r\n", 400},
        {"header without colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n", 400},
        {"space before colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", 400},
        {"folded header", "GET / HTTP/1.1\r\nHost: x\r\n continued\r\n\r\n", 400},
        {"control in value", "GET / HTTP/1.1\r\nHost: x\x01y\r\n\r\n", 400},
        {"bare LF", "GET / HTTP/1.1\nHost: x\r\n\r\n", 400},
        {"bare CR", "GET / HTTP/1.1\r\nHost: x\ry\r\n\r\n", 400},
        {"too many headers", manyHeaders, 431},
        {"headers never end", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a'), 431},
        {"chunked body", "POST /auth HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"bad length", "POST /auth HTTP/1.1\r\nHost: x\r\nContent-Length: 1x\r\n\r\n", 400},
        {"negative length", "POST /auth HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", 400},
        {"huge length", "POST /auth HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},
        {"body over the limit", "POST /auth HTTP/1.1\r\nHost: x\r\nContent-Length: 2000\r\n\r\n", 413},
        {"two lengths", "POST /auth HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"GET with a body", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nab", 400},
        {"POST without length", "POST /auth HTTP/1.1\r\nHost: x\r\n\r\n", 411},
    };
    // Each row must be Refused outright, never NeedMore, with its own status and a non-empty
    // reason. The label is streamed into every failure so the failing row can be found.
    for (const auto& c : cases) {
        const ParseResult r = ParseHttpRequest(c.text);
        EXPECT_EQ(r.state, ParseState::Refused) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.reason;
        EXPECT_FALSE(r.reason.empty()) << c.name;
    }
}

TEST(HttpRequest, WaitsForTheWholeRequestAtEveryCut) {
    // The body "token=abcde" is exactly 11 bytes, matching Content-Length: 11.
    const std::string text = "POST /auth HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\ntoken=abcde";
    // Every strict prefix must wait rather than refuse or finish. That includes the empty input,
    // prefixes that stop mid-CRLF, and the one missing only the last body byte.
    for (std::size_t cut = 0; cut < text.size(); ++cut)
        EXPECT_EQ(ParseHttpRequest(std::string_view(text).substr(0, cut)).state, ParseState::NeedMore) << cut;
    const ParseResult r = ParseHttpRequest(text);
    ASSERT_EQ(r.state, ParseState::Complete);
    // consumed covers the head and all 11 body bytes, with nothing left over.
    EXPECT_EQ(r.consumed, text.size());
    EXPECT_EQ(r.request.body, "token=abcde");
}

TEST(HttpRequest, ReadsPathQueryHeadersAndCookies) {
    // %2F in the path decodes to '/', giving "/api/v1/trend/x", so the query is split off before
    // decoding. In the query, '+' becomes a space and %21 becomes '!'. The header name is
    // upper-case, and the cookie pairs have stray spaces around them.
    const std::string first =
        "GET /api/v1/trend%2Fx?seconds=60&name=a+b%21 HTTP/1.1\r\n"
        "HOST: bench:8080\r\n"
        "Cookie: theme=dark; kelvara_token=0123abcd ;other=1\r\n\r\n";
    const std::string second = "HEAD / HTTP/1.0\r\n\r\n";
    const ParseResult r = ParseHttpRequest(first + second);  // pipelined: one at a time
    ASSERT_EQ(r.state, ParseState::Complete) << r.reason;
    // consumed stops at the first request's blank line, which leaves the HEAD request unread.
    EXPECT_EQ(r.consumed, first.size());
    EXPECT_EQ(r.request.method, "GET");
    EXPECT_EQ(r.request.path, "/api/v1/trend/x");
    EXPECT_EQ(r.request.QueryParameter("seconds"), "60");
    EXPECT_EQ(r.request.QueryParameter("name"), "a b!");
    EXPECT_EQ(r.request.QueryParameter("missing"), std::nullopt);
    // The header name sent as "HOST" is found as "host", so header lookup ignores case.
    EXPECT_EQ(r.request.Header("host"), "bench:8080");
    // The spaces around "kelvara_token=0123abcd" are trimmed from the value.
    EXPECT_EQ(r.request.Cookie("kelvara_token"), "0123abcd");
    // A cookie matches only by its whole name: the prefix "kelvara" finds nothing.
    EXPECT_EQ(r.request.Cookie("kelvara"), std::nullopt);
    // HTTP/1.1 with no Connection header keeps the connection open.
    EXPECT_TRUE(r.request.KeepAlive());

    // Parsing restarts at r.consumed to read the pipelined HEAD request.
    const ParseResult h = ParseHttpRequest(std::string_view(first + second).substr(r.consumed));
    ASSERT_EQ(h.state, ParseState::Complete);
    EXPECT_EQ(h.request.method, "HEAD");
    // An HTTP/1.0 request without Host is accepted, because Host is required only for 1.1. Unlike
    // 1.1, it is not kept alive by default.
    EXPECT_EQ(h.request.minorVersion, 0);
    EXPECT_FALSE(h.request.KeepAlive());
    // On 1.1, "Connection: close" turns keep-alive off.
    EXPECT_FALSE(ParseHttpRequest("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").request.KeepAlive());
}

TEST(HttpRequest, FormFieldsDecode) {
    // %2B decodes to a '+' that stays a '+', while the literal '+' becomes a space, giving "ab+c
    // d".
    EXPECT_EQ(FormField("a=1&token=ab%2Bc+d", "token"), "ab+c d");
    // "tokens" does not match "token": fields are matched by whole name.
    EXPECT_EQ(FormField("tokens=1", "token"), std::nullopt);
    // A field with no '=' yields an empty string, not nullopt.
    EXPECT_EQ(FormField("token", "token"), "");
    // A broken escape makes the whole field nullopt rather than returning it raw.
    EXPECT_EQ(FormField("token=%G1", "token"), std::nullopt);
    // With false as the second argument, '+' is kept as it is.
    EXPECT_EQ(PercentDecode("a+b", false), "a+b");
}
