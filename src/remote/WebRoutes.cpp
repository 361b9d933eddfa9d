/*
 * Route decides each request's answer in a fixed order: the /auth form, then refusal of any other
 * POST, then the token check, then the API paths, the event stream and the built-in assets, with
 * 404 last. Small helpers build the responses: JSON with no-store, assets with no-cache, and 303
 * redirects.
 */
#include "remote/WebRoutes.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "remote/PageAssets.h"
#include "remote/TrendJson.h"

namespace kelvara::remote {
namespace {

template <class JsonValue>
HttpResponse Json(const JsonValue& value) {
    HttpResponse r;
    r.contentType = "application/json";
    r.body = value.dump();
    // no-store because readings change with every line.
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

HttpResponse Error(int status, std::string_view message) {
    HttpResponse r = Json(nlohmann::json{{"error", message}});
    r.status = status;
    return r;
}

HttpResponse Asset(const PageAsset& asset) {
    HttpResponse r;
    r.contentType = std::string(asset.contentType);
    r.body = std::string(asset.content);
    r.headers.emplace_back("Cache-Control", "no-cache");
    return r;
}

HttpResponse Redirect(std::string_view to) {
    HttpResponse r;
    r.status = 303;
    r.headers.emplace_back("Location", std::string(to));
    return r;
}

bool Authorized(const HttpRequest& request, const WebAccess& access) {
    if (!access.tokenRequired) return true;
    const auto cookie = request.Cookie(kTokenCookie);
    // Both a cookie and a validator are needed; without either the request is refused.
    return cookie && access.tokenValid && access.tokenValid(*cookie);
}

HttpResponse TokenForm(const HttpRequest& request, const WebAccess& access) {
    if (request.method != "POST") {
        HttpResponse r = Asset(*FindPageAsset("/login.html"));
        // A plain GET of the form shows the login page, with 200 when it stands in for the root
        // page and 401 otherwise.
        r.status = request.path == "/" ? 200 : 401;
        return r;
    }
    const auto type = request.Header("content-type").value_or("");
    // 33 is the length of "application/x-www-form-urlencoded", so the prefix test lets a charset
    // parameter follow.
    if (type.substr(0, 33) != "application/x-www-form-urlencoded") return Error(400, "the token form is sent form-encoded");
    const auto token = FormField(request.body, "token");
    if (!token || !access.tokenValid || !access.tokenValid(*token)) {
        // A missing or wrong token gets the login page again with 401 and authFailed set.
        HttpResponse r = Asset(*FindPageAsset("/login.html"));
        r.status = 401;
        r.authFailed = true;
        return r;
    }
    // 303 makes the browser follow with a GET of the root page, now with the cookie.
    HttpResponse r = Redirect("/");
    // The token itself is the credential the SCPI front takes too; HttpOnly keeps it from scripts,
    // SameSite=Strict from other sites' requests.
    r.headers.emplace_back("Set-Cookie", std::string(kTokenCookie) + "=" + *token + "; Path=/; HttpOnly; SameSite=Strict");
    return r;
}

}  // namespace

HttpResponse RefusalResponse(int status, std::string_view reason) {
    HttpResponse r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = std::string(reason) + "\n";
    // A 405 has to name the allowed methods.
    if (status == 405) r.headers.emplace_back("Allow", "GET, HEAD");
    return r;
}

HttpResponse Route(const HttpRequest& request, WebSource& source, const WebAccess& access) {
    // /auth is handled before the POST refusal because the form posts there.
    if (request.path == "/auth") {
        if (!access.tokenRequired) return Redirect("/");
        return TokenForm(request, access);
    }
    if (request.method == "POST") return RefusalResponse(405, "the page and the API are read-only");

    // API paths get a JSON 401, the root gets the form, and public assets such as the login page's
    // own files are served without a token.
    if (!Authorized(request, access)) {
        if (request.path.starts_with("/api/")) return Error(401, "token required: open the page and enter it");
        if (request.path == "/" || request.path == "/index.html") return TokenForm(request, access);
        if (const PageAsset* asset = FindPageAsset(request.path); asset && asset->public_) return Asset(*asset);
        return Error(401, "token required");
    }

    if (request.path == "/api/v1/snapshot") return Json(source.Snapshot());
    if (request.path == "/api/v1/status") return Json(source.Status());
    if (request.path == "/api/v1/results") return Json(source.Results());
    if (request.path == "/api/v1/trend") {
        // The default is 600 seconds. "60s" fails because the parse stops before the end of the
        // text, "0" is below 1, and "3600" is accepted.
        const std::string text = request.QueryParameter("seconds").value_or("600");
        int seconds = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size() || seconds < 1 ||
            seconds > kTrendMaxSeconds)
            return Error(400, "seconds must be a whole number from 1 to " + std::to_string(kTrendMaxSeconds));
        return Json(source.Trend(seconds));
    }
    // The event stream has no body here; the flag tells the HTTP front to keep the connection open
    // for events.
    if (request.path == kEventsPath) {
        HttpResponse r;
        r.contentType = "text/event-stream";
        r.eventStream = true;
        return r;
    }
    // The root serves index.html; any other path must name a built-in asset.
    if (request.path == "/") return Asset(*FindPageAsset("/index.html"));
    if (const PageAsset* asset = FindPageAsset(request.path)) return Asset(*asset);
    return Error(404, "no such page: " + request.path);
}

}  // namespace kelvara::remote
