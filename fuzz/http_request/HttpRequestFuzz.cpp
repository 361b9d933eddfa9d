// Bytes from a browser or anything else that connects to the page's port, as the HTTP front takes
// them: the whole buffer, and again every prefix the input's first byte picks (a request arrives
// in pieces). A refusal carries one of the statuses the front answers; a complete request has kept
// every bound, and reading it again from the bytes it took gives the same request. The helpers a
// route uses on a request (query, cookie, form fields, percent decoding) never fail on it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "remote/HttpRequest.h"

namespace {

namespace r = kelvara::remote;

bool KnownRefusal(int status) {
    for (int s : {400, 405, 411, 413, 414, 431, 501, 505})
        if (status == s) return true;
    return false;
}

void CheckComplete(const r::ParseResult& result, std::string_view buffer, const r::HttpLimits& limits) {
    const r::HttpRequest& q = result.request;
    KELVARA_FUZZ_CHECK(result.consumed > 0 && result.consumed <= buffer.size());
    KELVARA_FUZZ_CHECK(q.method == "GET" || q.method == "HEAD" || q.method == "POST");
    KELVARA_FUZZ_CHECK(!q.path.empty() && q.path.front() == '/');
    KELVARA_FUZZ_CHECK(q.path.find('\0') == std::string::npos);
    KELVARA_FUZZ_CHECK(q.headers.size() <= limits.maxHeaders);
    KELVARA_FUZZ_CHECK(q.body.size() <= limits.maxBodyBytes);
    for (const auto& [name, value] : q.headers) {
        for (char c : name) KELVARA_FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
        KELVARA_FUZZ_CHECK(value.find('\n') == std::string::npos && value.find('\r') == std::string::npos);
    }
    // The bytes it took hold the same request, whatever came after them.
    const r::ParseResult again = r::ParseHttpRequest(buffer.substr(0, result.consumed), limits);
    KELVARA_FUZZ_CHECK(again.state == r::ParseState::Complete);
    KELVARA_FUZZ_CHECK(again.consumed == result.consumed && again.request.path == q.path &&
                       again.request.body == q.body && again.request.headers == q.headers);
    (void)q.Header("cookie");
    (void)q.QueryParameter("seconds");
    (void)q.Cookie("kelvara_token");
    (void)q.KeepAlive();
    if (const auto field = r::FormField(q.body, "token")) KELVARA_FUZZ_CHECK(field->size() <= q.body.size());
}

void Check(std::string_view buffer, const r::HttpLimits& limits) {
    const r::ParseResult result = r::ParseHttpRequest(buffer, limits);
    switch (result.state) {
    case r::ParseState::NeedMore:
        // Waiting for more is only right while the bounds still allow a request to complete.
        KELVARA_FUZZ_CHECK(buffer.size() <= limits.maxHeaderBytes + limits.maxBodyBytes);
        break;
    case r::ParseState::Refused:
        KELVARA_FUZZ_CHECK(KnownRefusal(result.status));
        KELVARA_FUZZ_CHECK(!result.reason.empty());
        break;
    case r::ParseState::Complete:
        CheckComplete(result, buffer, limits);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // Small limits as well as the front's own, so the bounds are reached by short inputs too.
    const r::HttpLimits front, tight{256, 64, 4, 16};
    Check(all, front);
    Check(all, tight);
    if (size > 1) {
        const std::size_t cut = 1 + data[0] % (size - 1);
        Check(all.substr(0, cut), front);
    }
    for (std::string_view text : {all}) {
        if (const auto d = r::PercentDecode(text, true)) KELVARA_FUZZ_CHECK(d->size() <= text.size());
        // An escaped NUL is refused; a NUL sent as it is stays the caller's to refuse (the path's
        // reader does, before it decodes).
        if (const auto d = r::PercentDecode(text, false); d && text.find('\0') == std::string_view::npos)
            KELVARA_FUZZ_CHECK(d->find('\0') == std::string::npos);
    }
    return 0;
}
