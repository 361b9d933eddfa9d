// What the web front answers: the page and the API on loopback, the token form for other
// machines, and nothing that writes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "remote/PageAssets.h"
#include "remote/WebRoutes.h"

using namespace kelvara::remote;
using nlohmann::json;

namespace {

// Returns fixed JSON. Trend records the seconds it was asked for, so a test can see what Route
// passed after parsing the query.
class FakeSource : public WebSource {
public:
    json Snapshot() override { return {{"THot", 80.5}}; }
    json Status() override { return {{"name", "bench"}}; }
    json Trend(int seconds) override {
        lastTrendSeconds = seconds;
        return {{"seconds", seconds}};
    }
    nlohmann::ordered_json Results() override { return nlohmann::ordered_json::array({{{"step", 1}}}); }
    int lastTrendSeconds = 0;
};

// Builds raw request text and runs it through the real parser, so routes get the same HttpRequest
// a socket would give. Only POST gets Content-Length, even for an empty body, because the parser
// refuses POST without a length (411) and GET with a body (400).
HttpRequest Request(std::string method, std::string target, std::string cookie = "", std::string body = "") {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: x\r\n";
    if (!cookie.empty()) text += "Cookie: " + cookie + "\r\n";
    if (method == "POST")
        text += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n" + body;
    ParseResult r = ParseHttpRequest(text);
    // This expectation is non-fatal, so a failed parse still returns a request and the test goes
    // on to report it.
    EXPECT_EQ(r.state, ParseState::Complete) << text << r.reason;
    return r.request;
}

// kLoopback needs no token check. kRemote accepts only the token "secret".
const WebAccess kLoopback{false, nullptr};
const WebAccess kRemote{true, [](std::string_view t) { return t == "secret"; }};

// Returns the first header whose name matches exactly, case included. If none matches it returns
// an empty string, so "absent" and "empty" look the same.
std::string HeaderOf(const HttpResponse& r, std::string_view name) {
    for (const auto& [k, v] : r.headers)
        if (k == name) return v;
    return {};
}

}  // namespace

TEST(WebRoutes, ServesThePageAndTheApiOnLoopback) {
    FakeSource source;
    struct Case {
        std::string target;
        int status;
        std::string type;
    };
    // "/" serves the page itself (compare the index.html check below). Unknown paths, and a path
    // with "..", get a JSON 404 rather than any file.
    const Case cases[] = {
        {"/", 200, "text/html; charset=utf-8"},
        {"/app.js", 200, "text/javascript; charset=utf-8"},
        {"/style.css", 200, "text/css; charset=utf-8"},
        {"/api/v1/snapshot", 200, "application/json"},
        {"/api/v1/status", 200, "application/json"},
        {"/api/v1/results", 200, "application/json"},
        {"/api/v1/trend?seconds=60", 200, "application/json"},
        {"/api/v1/events", 200, "text/event-stream"},
        {"/nothing", 404, "application/json"},
        {"/../etc/passwd", 404, "application/json"},
    };
    for (const auto& c : cases) {
        const HttpResponse r = Route(Request("GET", c.target), source, kLoopback);
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_EQ(r.contentType, c.type) << c.target;
    }
    EXPECT_EQ(json::parse(Route(Request("GET", "/api/v1/snapshot"), source, kLoopback).body)["THot"], 80.5);
    // Only the events route sets eventStream. The connection then stays open for events instead of
    // ending after one answer.
    EXPECT_TRUE(Route(Request("GET", "/api/v1/events"), source, kLoopback).eventStream);
    EXPECT_EQ(Route(Request("GET", "/"), source, kLoopback).body, std::string(FindPageAsset("/index.html")->content));
}

TEST(WebRoutes, TrendSecondsMustBeAWholeNumberInRange) {
    FakeSource source;
    // Bounds are 1 to 3600 inclusive, and no query at all is accepted. Empty text, trailing junk,
    // a sign, exponent notation and a value too big for an int all give 400.
    const std::pair<std::string, int> cases[] = {
        {"", 200}, {"?seconds=1", 200}, {"?seconds=3600", 200}, {"?seconds=0", 400}, {"?seconds=3601", 400},
        {"?seconds=-5", 400}, {"?seconds=12junk", 400}, {"?seconds=", 400}, {"?seconds=1e3", 400},
        {"?seconds=99999999999999999999", 400},
    };
    for (const auto& [query, status] : cases)
        EXPECT_EQ(Route(Request("GET", "/api/v1/trend" + query), source, kLoopback).status, status) << query;
    Route(Request("GET", "/api/v1/trend"), source, kLoopback);
    EXPECT_EQ(source.lastTrendSeconds, 600);  // the page's ten minutes unless asked otherwise
}

TEST(WebRoutes, NothingWrites) {
    FakeSource source;
    // Each route answers GET, but a POST to it gets 405.
    for (const char* target : {"/", "/api/v1/snapshot", "/api/v1/status", "/api/v1/events"})
        EXPECT_EQ(Route(Request("POST", target, "", "x=1"), source, kLoopback).status, 405) << target;
}

TEST(WebRoutes, OtherMachinesShowTheTokenFirst) {
    FakeSource source;
    // Without the cookie: the form instead of the page, 401 for the API, only the form's files.
    const HttpResponse page = Route(Request("GET", "/"), source, kRemote);
    EXPECT_EQ(page.status, 200);
    // On "/" without the cookie, the body is the login form with its token field, not the
    // dashboard page.
    EXPECT_NE(page.body.find("name=\"token\""), std::string::npos);
    EXPECT_EQ(Route(Request("GET", "/api/v1/snapshot"), source, kRemote).status, 401);
    EXPECT_EQ(Route(Request("GET", "/api/v1/events"), source, kRemote).status, 401);
    // The script that drives the page is withheld (401), while the stylesheet is served because
    // the form uses it.
    EXPECT_EQ(Route(Request("GET", "/app.js"), source, kRemote).status, 401);
    EXPECT_EQ(Route(Request("GET", "/style.css"), source, kRemote).status, 200);
    EXPECT_EQ(Route(Request("GET", "/api/v1/snapshot", "kelvara_token=wrong"), source, kRemote).status, 401);

    // A wrong token gets 401 and sets authFailed, the flag the server side can use to delay and
    // log. No cookie is set.
    const HttpResponse wrong = Route(Request("POST", "/auth", "", "token=guess"), source, kRemote);
    EXPECT_EQ(wrong.status, 401);
    EXPECT_TRUE(wrong.authFailed);
    EXPECT_TRUE(HeaderOf(wrong, "Set-Cookie").empty());

    // The right token gets a 303 redirect and a cookie that carries the token itself, HttpOnly and
    // SameSite=Strict.
    const HttpResponse right = Route(Request("POST", "/auth", "", "token=secret"), source, kRemote);
    EXPECT_EQ(right.status, 303);
    EXPECT_FALSE(right.authFailed);
    const std::string cookie = HeaderOf(right, "Set-Cookie");
    // The text before the first ';' is the name=value pair, and the attributes follow it.
    EXPECT_EQ(cookie.substr(0, cookie.find(';')), "kelvara_token=secret");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);

    // Once the cookie holds the right token, the API and the event stream answer as they do on
    // loopback.
    EXPECT_EQ(Route(Request("GET", "/api/v1/snapshot", "kelvara_token=secret"), source, kRemote).status, 200);
    EXPECT_TRUE(Route(Request("GET", "/api/v1/events", "kelvara_token=secret"), source, kRemote).eventStream);
}

TEST(PageAssets, EverythingComesFromThisServer) {
    ASSERT_FALSE(PageAssets().empty());
    for (const PageAsset& asset : PageAssets()) {
        EXPECT_FALSE(asset.content.empty()) << asset.path;
        // No CDN, no font service: labs are often offline.
        EXPECT_EQ(asset.content.find("http://"), std::string_view::npos) << asset.path;
        EXPECT_EQ(asset.content.find("https://"), std::string_view::npos) << asset.path;
        EXPECT_EQ(asset.content.find("src=\"//"), std::string_view::npos) << asset.path;
    }
    // Every one of the files the pages load must exist, including the form page and the plotting
    // script.
    for (const char* path : {"/index.html", "/login.html", "/app.js", "/plot.js", "/style.css"})
        EXPECT_NE(FindPageAsset(path), nullptr) << path;
}

TEST(HttpResponse, LengthAndSecurityHeaders) {
    HttpResponse r;
    r.contentType = "application/json";
    r.body = "{}";
    // Per these calls, the second argument asks for a head-only answer and the third for
    // keep-alive. A default HttpResponse has status 200.
    const std::string text = ResponseText(r, false, true);
    EXPECT_EQ(text.substr(0, 17), "HTTP/1.1 200 OK\r\n");
    EXPECT_NE(text.find("Content-Length: 2\r\n"), std::string::npos);
    EXPECT_NE(text.find("Connection: keep-alive\r\n"), std::string::npos);
    EXPECT_NE(text.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
    // The head ends with a blank line and the 2-byte body follows, so "\r\n\r\n{}" is the last 6
    // bytes.
    EXPECT_EQ(text.substr(text.size() - 6), "\r\n\r\n{}");
    const std::string head = ResponseText(r, true, false);
    EXPECT_NE(head.find("Content-Length: 2\r\n"), std::string::npos);  // HEAD tells the length, sends no body
    EXPECT_EQ(head.substr(head.size() - 4), "\r\n\r\n");
    // One server-sent event: an event line, a data line and a blank line, with no escaping of the
    // JSON.
    EXPECT_EQ(EventText("status", "{\"a\":1}"), "event: status\ndata: {\"a\":1}\n\n");
}
