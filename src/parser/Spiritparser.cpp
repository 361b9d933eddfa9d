#include "parser/Spiritparser.h"

#include "parser/KM7240_grammar.h"

#include <boost/spirit/include/classic_actor.hpp>
#include <boost/spirit/include/classic_core.hpp>

#include <mutex>
#include <string_view>

namespace {

namespace sc = boost::spirit::classic;

void RemoveAll(std::string& text, std::string_view what) {
    if (what.empty()) return;
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        from = at + what.size();
    }
    out.append(text, from, std::string::npos);
    text.swap(out);
}

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The markers go wherever they stand, then blanks and control characters at both ends. Lines are
// UTF-8 and UTF-8 never matches a marker in the middle of a character, so this works on the bytes.
std::string PrepareText(const char* line, const std::string& start, const std::string& end) {
    std::string text(line);
    RemoveAll(text, start);
    RemoveAll(text, end);
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlankOrControl(text[first])) ++first;
    while (last > first && IsBlankOrControl(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// The markers may reappear once the others are gone ("{ { " holds one more); the scanner skips them
// before each token.
auto SkipParser(const std::string& start, const std::string& end) {
    return sc::str_p(start.c_str()) | sc::str_p(end.c_str());
}

// Spirit Classic's grammar-definition registry is one unguarded object per grammar type; two
// devices reading at once would race on it.
std::mutex& GrammarMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

bool ParseTelemetryLine(const char* line, TValueList& values, const std::string& start,
                        const std::string& end, char separator, std::uint16_t mask) {
    // An empty marker would match nothing forever in the skip parser.
    if (line == nullptr || start.empty() || end.empty()) return false;
    const std::string text = PrepareText(line, start, end);

    TValueList results;
    results.reserve(16);
    bool full = false;
    {
        std::lock_guard lock(GrammarMutex());
        const KM7240_grammar grammar(mask, separator, results);
        const char* first = text.data();
        full = sc::parse(first, first + text.size(), grammar, SkipParser(start, end)).full;
    }
    if (full) values = std::move(results);
    return full;
}

bool ParseValueList(const char* line, TValueList& values, const std::string& start,
                    const std::string& end, char separator) {
    if (line == nullptr || start.empty() || end.empty()) return false;
    const std::string text = PrepareText(line, start, end);

    const char* first = text.data();
    const auto number = sc::real_p[sc::push_back_a(values)];
    const auto list = number >> *(*sc::ch_p(separator) >> number);
    return sc::parse(first, first + text.size(), list, SkipParser(start, end)).full;
}
