// A SCPI client's byte stream as the front takes it: cut into lines (whole, and again in chunks
// whose sizes the input's first byte picks, which must give the same lines), each line through
// the line parser, the number reader and the parameter splitter. No line is longer than the
// limit or holds a line end; a parsed request is one the session can act on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "remote/LineFramer.h"
#include "remote/ScpiParser.h"

namespace {

namespace r = kelvara::remote;

bool SameLines(const std::vector<r::FramedLine>& a, const std::vector<r::FramedLine>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].text != b[i].text || a[i].overrun != b[i].overrun) return false;
    return true;
}

void CheckLine(const std::string& line) {
    const r::ScpiParse parse = r::ParseScpiLine(line);
    KELVARA_FUZZ_CHECK(!(parse.empty && parse.error != 0));
    if (parse.error == 0 && !parse.empty) {
        const r::ScpiRequest& q = parse.request;
        KELVARA_FUZZ_CHECK(q.channel == 0 || q.channel == 1);
        KELVARA_FUZZ_CHECK(std::isfinite(q.number));
        KELVARA_FUZZ_CHECK(q.points >= 0 && q.settleSeconds >= 0);
        KELVARA_FUZZ_CHECK(q.text.size() <= line.size());
        (void)r::IsControlVerb(q.verb);
    }
    const r::ScpiNumber number = r::ParseScpiNumber(line);
    if (number.error == 0) KELVARA_FUZZ_CHECK(std::isfinite(number.value));
    else KELVARA_FUZZ_CHECK(number.error == -104 || number.error == -222);
    std::vector<std::string> parameters;
    if (r::SplitScpiParameters(line, &parameters)) KELVARA_FUZZ_CHECK(parameters.size() <= line.size() + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 64;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::vector<r::FramedLine> whole, chunked;
    r::LineFramer once, inPieces;
    once.Feed(stream, whole);
    for (std::size_t at = 0; at < stream.size(); at += chunk) inPieces.Feed(stream.substr(at, chunk), chunked);
    KELVARA_FUZZ_CHECK(SameLines(whole, chunked));

    for (const r::FramedLine& line : whole) {
        KELVARA_FUZZ_CHECK(line.text.size() <= r::LineFramer::kMaxLineBytes);
        KELVARA_FUZZ_CHECK(line.text.find('\n') == std::string::npos);
        if (line.overrun) KELVARA_FUZZ_CHECK(line.text.empty());
        CheckLine(line.text);
    }
    return 0;
}
