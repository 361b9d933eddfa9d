#pragma once
// The grammar of the KM7240 telemetry line: a decimal time stamp, thirteen middle fields and two
// trailing hexadecimal words, with runs of the separator character between them. Every number read
// is appended to the result list the grammar was given.
//
// Spirit Classic keeps the rule definitions of every grammar object in one per-type registry that is
// not thread-safe; ParseTelemetryLine serialises its use, so prefer it to using the grammar directly.
#include "parser/Spiritparser.h"

#include <boost/spirit/include/classic_actor.hpp>
#include <boost/spirit/include/classic_core.hpp>

#include <cstdint>

// Consumes exactly one character of any value; fails only at the end of the text. It stands in for
// the thirteen middle fields when the mask is zero.
struct empty_parser : boost::spirit::classic::char_parser<empty_parser> {
    using self_t = empty_parser;

    template <typename CharT>
    bool test(CharT) const {
        return true;
    }
};

struct KM7240_grammar : boost::spirit::classic::grammar<KM7240_grammar> {
    static constexpr int kMiddleFields = 13;

    // Only whether the mask is zero matters: non-zero selects the full field list.
    KM7240_grammar(std::uint16_t mask, char separator, TValueList& results)
        : mask(mask), separator(separator), results(results) {}

    std::uint16_t mask;
    char separator;
    TValueList& results;

    template <typename ScannerT>
    struct definition {
        using rule_t = boost::spirit::classic::rule<ScannerT>;

        rule_t uint_value, real_value, hex_value;
        rule_t fields[kMiddleFields];
        rule_t telemetry_line;

        explicit definition(const KM7240_grammar& self) {
            using namespace boost::spirit::classic;
            uint_value = uint_p[push_back_a(self.results)];
            real_value = real_p[push_back_a(self.results)];
            hex_value = hex_p[push_back_a(self.results)];

            const auto separatorRun = *ch_p(self.separator);
            for (int i = 0; i < kMiddleFields; ++i) {
                if (self.mask == 0)
                    fields[i] = empty_parser();
                else if (i == 9 || i == 10)  // the two regulator status words
                    fields[i] = separatorRun >> hex_value;
                else
                    fields[i] = separatorRun >> real_value;
            }

            telemetry_line = uint_value >> fields[0] >> fields[1] >> fields[2] >> fields[3] >> fields[4] >>
                             fields[5] >> fields[6] >> fields[7] >> fields[8] >> fields[9] >> fields[10] >>
                             fields[11] >> fields[12] >> separatorRun >> hex_value >> separatorRun >> hex_value;
        }

        const rule_t& start() const { return telemetry_line; }
    };
};
