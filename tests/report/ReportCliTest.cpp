// kelvara-cli report run as a program on a folder the result writers made, with no display; the
// PDF's text (pdftotext) is held against the CSV files it was made from.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "RunFolderFixture.h"
#include "report/RunFolderContents.h"

namespace kelvara::test {
namespace {

namespace fs = std::filesystem;

struct Ran {
    int exitCode = -1;
    std::string output;   // standard output and error together
};

// The command through the shell, without a display and without a chosen Qt platform, so that the
// program has to manage on its own. In a sanitizer build the leak check leaves fontconfig's
// lifelong blocks alone.
Ran Run(const std::string& command) {
    Ran ran;
    const std::string environment = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LSAN_OPTIONS=suppressions=") +
                                    KELVARA_TEST_DATA_DIR + "/lsan-fontconfig.supp:print_suppressions=0 ";
    FILE* pipe = ::popen((environment + command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return ran;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) ran.output.append(buffer, n);
    const int status = ::pclose(pipe);
    ran.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

Ran Report(const std::string& args) { return Run(std::string("'") + KELVARA_CLI_PROGRAM + "' report " + args); }

std::string PdfText(const fs::path& pdf) {
    const Ran ran = Run("pdftotext -layout " + Quoted(pdf) + " -");
    EXPECT_EQ(ran.exitCode, 0) << "pdftotext (poppler-utils, installed by scripts/setup): " << ran.output;
    return ran.output;
}

report::CsvTable ReadTable(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto table = report::ParseCsv(text.str(), path.string(), &error);
    EXPECT_TRUE(table) << error;
    return table.value_or(report::CsvTable{});
}

// The text between two headings of the report.
std::string Section(const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t begin = text.find(from);
    const std::size_t end = text.find(to, begin == std::string::npos ? 0 : begin);
    if (begin == std::string::npos) return "";
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

struct Printed {
    double value, expanded;
    double halfDigit;   // half a unit of the last digit printed
};

// Every "value ± U" on the lines that begin with `label` followed by `unit`.
std::vector<Printed> PrintedFigures(const std::string& text, const std::string& label, const std::string& unit) {
    std::vector<Printed> found;
    const std::regex line("^\\s*" + label + "\\s+" + (unit.empty() ? "" : unit + "\\s+") + "(.*±.*)$");
    const std::regex pair("(-?[0-9]+(\\.([0-9]+))?) ± ([0-9]+(\\.[0-9]+)?)");
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        if (!std::regex_match(l, m, line)) continue;
        const std::string rest = m[1];
        for (auto it = std::sregex_iterator(rest.begin(), rest.end(), pair); it != std::sregex_iterator(); ++it) {
            const std::size_t decimals = (*it)[3].length();
            found.push_back({std::stod((*it)[1]), std::stod((*it)[4]), 0.5 * std::pow(10.0, -static_cast<double>(decimals))});
        }
    }
    return found;
}

class ReportCli : public ScratchFolderTest {};

// Each figure with an uncertainty is printed as the CSV's value and twice its standard uncertainty,
// both rounded to the place of U's second significant digit; the flags, the module, the board and
// the unsettled point are there as the files have them.
TEST_F(ReportCli, PrintsTheFilesFiguresWithExpandedUncertaintiesAndTheirTraceability) {
    const fs::path run = dir_ / "campaign";
    WriteFixtureFolder(run, {{60, 20}, {90, 20, measure::Source::Load}, {120, 20, measure::Source::Gen, true}});
    const Ran ran = Report(Quoted(run));
    ASSERT_EQ(ran.exitCode, 0) << ran.output;
    ASSERT_TRUE(fs::is_regular_file(run / "report.pdf"));
    const std::string text = PdfText(run / "report.pdf");
    const report::CsvTable results = ReadTable(run / "results.csv");
    ASSERT_EQ(results.rows.size(), 3u);

    const std::string figures = Section(text, "Results", "Curves of each step");
    const struct {
        const char *label, *unit, *column, *uColumn;
    } quantities[] = {
        {"Uoc", "V", "Uoc_V", "u_Uoc_V"},          {"Rint", "ohm", "Rint_ohm", "u_Rint_ohm"},
        {"Pmax \\(fit\\)", "W", "Pmax_W", "u_Pmax_W"}, {"S", "V/K", "S_V_per_K", "u_S_V_per_K"},
        {"K \\(cold side\\)", "W/K", "K_W_per_K", "u_K_W_per_K"}, {"ZT", "", "ZT", "u_ZT"},
        {"η at MPP", "%", "eta_mpp_pct", "u_eta_mpp_pct"},
    };
    for (const auto& q : quantities) {
        const std::vector<Printed> printed = PrintedFigures(figures, q.label, q.unit);
        ASSERT_EQ(printed.size(), results.rows.size()) << q.label << "\n" << figures;
        for (std::size_t s = 0; s < printed.size(); ++s) {
            const double value = std::stod(results.Field(s, q.column)), u = std::stod(results.Field(s, q.uColumn));
            const double slack = printed[s].halfDigit * 1.001;
            EXPECT_NEAR(printed[s].value, value, slack) << q.column << " of step " << s + 1;
            EXPECT_NEAR(printed[s].expanded, 2 * u, slack) << q.uColumn << " of step " << s + 1 << ", k = 2";
            // Two significant digits of U: the last digit printed is U's second.
            EXPECT_GE(printed[s].expanded / (2 * printed[s].halfDigit), 9.5) << q.label;
            EXPECT_LT(printed[s].expanded / (2 * printed[s].halfDigit), 100) << q.label;
        }
    }
    ASSERT_NE(results.Field(1, "flags").find("load-corrected"), std::string::npos) << "the fixture's LOAD step";
    ASSERT_NE(results.Field(2, "flags").find("unsettled"), std::string::npos) << "the fixture's unsettled point";
    for (std::size_t s = 0; s < results.rows.size(); ++s) {
        std::stringstream words(results.Field(s, "flags"));
        for (std::string word; std::getline(words, word, ';');)
            EXPECT_NE(figures.find(word), std::string::npos) << "flag " << word << " of step " << s + 1;
    }

    const std::string trace = Section(text, "Traceability", "Results");
    for (const char* expected : {kFixtureSerial, kFixtureModule, "graphite foil", "2026-12-17T10:00:00Z", "kelvara test"})
        EXPECT_NE(trace.find(expected), std::string::npos) << expected << "\n" << trace;

    const std::string evidence = Section(text, "Steady-state evidence", "\f\f");
    std::size_t notSettled = 0;
    for (std::size_t at = 0; (at = evidence.find(" NO", at)) != std::string::npos; ++at) ++notSettled;
    EXPECT_EQ(notSettled, 1u) << evidence;
    EXPECT_NE(evidence.find("Points not settled: 1 of 18."), std::string::npos) << evidence;

    const report::CsvTable module = ReadTable(run / "module.csv");
    const std::string moduleText = Section(text, "The module over temperature", "Plan");
    const std::vector<Printed> r25 = PrintedFigures(moduleText, "R_25C", "");
    ASSERT_EQ(r25.size(), 1u) << moduleText;
    EXPECT_EQ(module.Field(0, "quantity"), "R_25C");
    EXPECT_NEAR(r25[0].value, std::stod(module.Field(0, "value")), r25[0].halfDigit * 1.001);
    EXPECT_NEAR(r25[0].expanded, 2 * std::stod(module.Field(0, "u")), r25[0].halfDigit * 1.001);
    EXPECT_NE(Section(text, "Plan", "Steady-state evidence").find("\"hot_C\""), std::string::npos) << "the plan is printed";
}

TEST_F(ReportCli, RefusesWhatIsNotARunFolderNamingWhatIsMissing) {
    fs::create_directories(dir_ / "empty");
    Ran ran = Report(Quoted(dir_ / "empty"));
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_NE(ran.output.find("not a run folder: results.csv, points.csv missing"), std::string::npos) << ran.output;

    WriteFixtureFolder(dir_ / "partial", {{60, 20}});
    fs::remove(dir_ / "partial" / "points.csv");
    ran = Report(Quoted(dir_ / "partial"));
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_NE(ran.output.find("not a run folder: points.csv missing"), std::string::npos) << ran.output;
    EXPECT_FALSE(fs::exists(dir_ / "partial" / "report.pdf"));

    // The chart window's session folders have no run.json (yet): reported, with the gap said.
    WriteFixtureFolder(dir_ / "window", {{60, 20}});
    fs::remove(dir_ / "window" / "run.json");
    ran = Report(Quoted(dir_ / "window"));
    ASSERT_EQ(ran.exitCode, 0) << ran.output;
    EXPECT_NE(PdfText(dir_ / "window" / "report.pdf").find("This folder has no run.json"), std::string::npos);

    ran = Report("");
    EXPECT_EQ(ran.exitCode, 2) << ran.output;
}

// A report already there is kept as a backup, never overwritten; a folder that cannot take the
// file ends with exit 1 and the reason.
TEST_F(ReportCli, KeepsAnEarlierReportAndSaysWhenItCannotWrite) {
    const fs::path run = dir_ / "sweep";
    WriteFixtureFolder(run, {{80, 20}});
    std::ofstream(run / "report.pdf") << "an earlier report";
    Ran ran = Report(Quoted(run));
    ASSERT_EQ(ran.exitCode, 0) << ran.output;
    std::ifstream kept(run / "report.bak");
    std::string keptText;
    std::getline(kept, keptText);
    EXPECT_EQ(keptText, "an earlier report");
    EXPECT_NE(PdfText(run / "report.pdf").find(kFixtureSerial), std::string::npos);

    ran = Report(Quoted(run) + " --out " + Quoted(dir_ / "no-such-folder" / "r.pdf"));
    EXPECT_EQ(ran.exitCode, 1) << ran.output;
    EXPECT_NE(ran.output.find("no-such-folder"), std::string::npos) << ran.output;
}

}  // namespace
}  // namespace kelvara::test
