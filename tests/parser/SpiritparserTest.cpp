/*
 * Tests two line parsers with tables. `ParseTelemetryLine` must match a whole line between a start
 * and an end marker, with sixteen fields under the full mask. On any failure it must leave the
 * caller's list exactly as it was. `ParseValueList` instead appends each number it reads, so even
 * a failed parse keeps what came before the failure. Further tests cover other separators and
 * markers, refused empty markers or null input, and two threads parsing at once.
 */
#include "parser/Spiritparser.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kStart = "{ ";
const std::string kEnd = " };";
constexpr char kTab = '\t';
// The mask every full sixteen-field case uses. The zero-mask cases below read only three values.
constexpr std::uint16_t kFullMask = 0x87FF;

// The board's sixteen fields with one TAB between neighbours.
const std::string kFields = "7\t1\t2\t3\t4\t5\t6\t7\t8\t9\tA\tb\t0.5\t-2e1\tFF\t10";
// Fields 10, 11, 14 and 15 are read as hexadecimal, so "A" gives 10, "b" gives 11, "FF" gives 255
// and the last "10" gives 16. "-2e1" is the real -20.
const TValueList kFieldValues = {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0.5, -20, 255, 16};

// What the caller's list held before: a failed parse must leave it exactly so.
const TValueList kPrevious = {42.0, 43.0};

// `values` is compared only when `ok` is true. A failing case must leave `kPrevious` untouched.
struct LineCase {
    const char* what;
    std::string line;
    std::uint16_t mask;
    bool ok;
    TValueList values;  // expected on success
};

class TelemetryLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(TelemetryLineTest, MatchesTheWholeLineOrLeavesTheListAlone) {
    const LineCase& c = GetParam();
    // Starting from a non-empty list shows that success replaces the contents and failure leaves
    // them alone.
    TValueList values = kPrevious;
    EXPECT_EQ(ParseTelemetryLine(c.line.c_str(), values, kStart, kEnd, kTab, c.mask), c.ok) << c.what;
    EXPECT_EQ(values, c.ok ? c.values : kPrevious) << c.what;
}

std::string Line(const std::string& fields) { return kStart + fields + kEnd; }

// Examples from the table: "9-1.5" gives 9 and -1.5, because a sign cannot continue a number.
// 4294967295 is accepted and 4294967296 is refused, in the time stamp and in a word alike. Markers
// inside fields are removed. "{{  " leaves another "{ " after the first removal, and that one is
// skipped too. Text after the end marker fails the line.
INSTANTIATE_TEST_SUITE_P(
    Table, TelemetryLineTest,
    testing::Values(
        LineCase{"the full line", Line(kFields), kFullMask, true, kFieldValues},
        LineCase{"CR LF and blanks around the markers are trimmed", "\r\n  " + Line(kFields) + " \r\n",
                 kFullMask, true, kFieldValues},
        LineCase{"several TABs between fields", Line("7\t\t1\t2\t\t\t3\t4\t5\t6\t7\t8\t9\tA\tb\t0.5\t-2e1\tFF\t\t10"),
                 kFullMask, true, kFieldValues},
        LineCase{"no TAB where the next field cannot continue the number",
                 Line("7\t1\t2\t3\t4\t5\t6\t7\t9-1.5\tA\tb\t0.5\t-2e1\tFF\t10"), kFullMask, true,
                 {7, 1, 2, 3, 4, 5, 6, 7, 9, -1.5, 10, 11, 0.5, -20, 255, 16}},
        LineCase{"fifteen fields", Line("7\t1\t2\t3\t4\t5\t6\t7\t8\t9\tA\tb\t0.5\t-2e1\tFF"), kFullMask, false, {}},
        LineCase{"seventeen fields", Line(kFields + "\t1"), kFullMask, false, {}},
        LineCase{"a blank after a TAB", Line("7\t 1\t2\t3\t4\t5\t6\t7\t8\t9\tA\tb\t0.5\t-2e1\tFF\t10"), kFullMask,
                 false, {}},
        LineCase{"a blank before a TAB", Line("7\t1 \t2\t3\t4\t5\t6\t7\t8\t9\tA\tb\t0.5\t-2e1\tFF\t10"), kFullMask,
                 false, {}},
        LineCase{"a 0x prefix on a hexadecimal field",
                 Line("7\t1\t2\t3\t4\t5\t6\t7\t8\t9\t0xA\tb\t0.5\t-2e1\tFF\t10"), kFullMask, false, {}},
        LineCase{"a letter beyond F in a hexadecimal field",
                 Line("7\t1\t2\t3\t4\t5\t6\t7\t8\t9\tA\tG\t0.5\t-2e1\tFF\t10"), kFullMask, false, {}},
        // Separators are optional, so a missing field is found wherever a number can end:
        // "Ab" is one word, the "0" of "0.5" the next, ".5" the real after it.
        LineCase{"two hexadecimal fields run together",
                 Line("7\t1\t2\t3\t4\t5\t6\t7\t8\t9\tAb\t0.5\t-2e1\tFF\t10"), kFullMask, true,
                 {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 171, 0, 0.5, -20, 255, 16}},
        LineCase{"a letter in a real field", Line("7\t1\t2\tx\t4\t5\t6\t7\t8\t9\tA\tb\t0.5\t-2e1\tFF\t10"),
                 kFullMask, false, {}},
        LineCase{"a sign on the time stamp", Line("-7\t1\t2\t3\t4\t5\t6\t7\t8\t9\tA\tb\t0.5\t-2e1\tFF\t10"),
                 kFullMask, false, {}},
        LineCase{"words are not numbers", Line("7\tinf\t2\t3\t4\t5\t6\t7\t8\t9\tA\tb\t0.5\t-2e1\tFF\t10"),
                 kFullMask, false, {}},
        LineCase{"largest 32-bit time stamp and words",
                 Line("4294967295\t1\t2\t3\t4\t5\t6\t7\t8\t9\tFFFFFFFF\tb\t0.5\t-2e1\tffffffff\t10"), kFullMask,
                 true, {4294967295.0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4294967295.0, 11, 0.5, -20, 4294967295.0, 16}},
        LineCase{"a time stamp beyond 32 bits",
                 Line("4294967296\t1\t2\t3\t4\t5\t6\t7\t8\t9\tA\tb\t0.5\t-2e1\tFF\t10"), kFullMask, false, {}},
        LineCase{"a word beyond 32 bits", Line("7\t1\t2\t3\t4\t5\t6\t7\t8\t9\tA\tb\t0.5\t-2e1\t100000000\t10"),
                 kFullMask, false, {}},
        LineCase{"markers are removed wherever they stand",
                 Line("7\t1 };\t2\t3\t4\t5{ \t6\t7\t8\t9\tA\tb\t0.5\t-2e1\tFF\t10"), kFullMask, true, kFieldValues},
        LineCase{"a marker left over by the removal is skipped", "{{  " + kFields + kEnd, kFullMask, true,
                 kFieldValues},
        LineCase{"characters after the end marker", Line(kFields) + "x", kFullMask, false, {}},
        LineCase{"only the markers", kStart + kEnd, kFullMask, false, {}},
        LineCase{"an empty line", "", kFullMask, false, {}},
        // A zero mask reads the time stamp, thirteen characters of anything and the two words.
        LineCase{"zero mask", Line("5abcdefghijklm\tFF\t1"), 0, true, {5, 255, 1}},
        LineCase{"zero mask with too few characters", Line("5ab\tFF\t1"), 0, false, {}},
        LineCase{"zero mask on a full line", Line(kFields), 0, false, {}}),
    [](const testing::TestParamInfo<LineCase>& info) { return "case" + std::to_string(info.index); });

// With a blank separator and "[" "]" markers, mask 1 still reads sixteen fields. Here fields 12
// and 13 are decimal: "11" gives 11, and "C" in field 14 gives 12.
TEST(TelemetryLine, OtherSeparatorsAndMarkers) {
    TValueList values;
    EXPECT_TRUE(ParseTelemetryLine("[1 2 3 4 5 6 7 8 9 10 A B 11 12 C D]", values, "[", "]", ' ', 1));
    EXPECT_EQ(values, (TValueList{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 11, 11, 12, 12, 13}));
    // A TAB-separated line fails when the separator given is a blank.
    EXPECT_FALSE(ParseTelemetryLine(Line(kFields).c_str(), values, kStart, kEnd, ' ', kFullMask));
}

// Three refused calls in a row must all leave the list as it was: an empty start marker, an empty
// end marker, and a null line.
TEST(TelemetryLine, EmptyMarkersAreRefused) {
    TValueList values = kPrevious;
    EXPECT_FALSE(ParseTelemetryLine(kFields.c_str(), values, "", kEnd, kTab, kFullMask));
    EXPECT_FALSE(ParseTelemetryLine(kFields.c_str(), values, kStart, "", kTab, kFullMask));
    EXPECT_FALSE(ParseTelemetryLine(nullptr, values, kStart, kEnd, kTab, kFullMask));
    EXPECT_EQ(values, kPrevious);
}

TEST(TelemetryLine, ParsesOnSeveralThreadsAtOnce) {
    // Two devices may each have a reader thread; each must get its own line's numbers.
    const std::string line = Line(kFields);
    // The two lines differ in their first and last fields, so a value that leaked from the other
    // thread's parse would show up in `values[0]` or `values[15]`.
    const std::string other = Line("8\t1\t2\t3\t4\t5\t6\t7\t8\t9\tA\tb\t0.5\t-2e1\tFF\t11");
    // One counter per thread, so the threads never write to the same element.
    std::vector<int> failures(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            const std::string& mine = t == 0 ? line : other;
            for (int i = 0; i < 500; ++i) {
                TValueList values;
                if (!ParseTelemetryLine(mine.c_str(), values, kStart, kEnd, kTab, kFullMask) || values.size() != 16 ||
                    values[0] != 7 + t || values[15] != 16 + t)
                    ++failures[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, (std::vector<int>{0, 0}));
}

struct ListCase {
    const char* what;
    const char* line;
    const char* start;
    bool ok;
    TValueList appended;  // after kPrevious, success or not
};

class ValueListTest : public testing::TestWithParam<ListCase> {};

// The end marker ";" and the blank separator are the same for every case. Only the start marker
// and the line vary.
TEST_P(ValueListTest, AppendsEveryNumberReadBeforeTheResult) {
    const ListCase& c = GetParam();
    TValueList values = kPrevious;
    EXPECT_EQ(ParseValueList(c.line, values, c.start, ";", ' '), c.ok) << c.what;
    TValueList expected = kPrevious;
    expected.insert(expected.end(), c.appended.begin(), c.appended.end());
    EXPECT_EQ(values, expected) << c.what;
}

// Examples from the table: in "1.5 x" the 1.5 is kept before the letter fails the parse. In "1,5"
// only 1 is read. "1e" appends nothing, because the exponent has no digits. "2.5-3" splits into
// 2.5 and -3 without a blank. A prefix that differs from the start marker fails before any number
// is read.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueListTest,
    testing::Values(ListCase{"three numbers", "<08 0-1.5 2.5 3.5;", "<08 0-", true, {1.5, 2.5, 3.5}},
                    ListCase{"line ends are trimmed", "\r\n<08 1-0.25 -4e2;\r\n", "<08 1-", true, {0.25, -400}},
                    ListCase{"several blanks and none before a sign", "<41 1.5   2.5-3;", "<41 ", true, {1.5, 2.5, -3}},
                    ListCase{"a blank before the end is trimmed", "<41 0.32 0.31 ;", "<41 ", true, {0.32, 0.31}},
                    ListCase{"a single number", "<40 7;", "<40 ", true, {7}},
                    ListCase{"nothing between the markers", "<40 ;", "<40 ", false, {}},
                    ListCase{"a letter after a number", "<41 1.5 x;", "<41 ", false, {1.5}},
                    ListCase{"a TAB is not the separator", "<41 1.5\t2.5;", "<41 ", false, {1.5}},
                    ListCase{"a decimal comma", "<41 1,5;", "<41 ", false, {1}},
                    ListCase{"an exponent without digits", "<41 1e;", "<41 ", false, {}},
                    ListCase{"another response's prefix stays in the text", "<08 0-1.5;", "<41 ", false, {}}),
    [](const testing::TestParamInfo<ListCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
