/*
 * Turns module-history runs into table text. Passes filters the runs by module and by UTC start
 * date. HistoryRows sorts the runs that pass, newest first, and formats each cell with the local
 * helpers. HistoryModules gives the module list and OverlayCaption the chart caption. Numbers go
 * through Number, and a missing or non-finite figure becomes the absent marker.
 */
#include "ui/history/HistoryRows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace kelvara::ui {
namespace {

constexpr const char* kAbsent = "\u2014";

// Uses to_chars in general format with the given significant digits, so 0.1234567 with 4 digits
// gives "0.1235"; if the buffer is too small the text is empty. Any other separator replaces every
// point, so ',' gives "0,1235".
std::string Number(double value, int digits, char decimalSeparator) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    std::string out(text, ec == std::errc() ? end : text);
    if (decimalSeparator != '.') std::replace(out.begin(), out.end(), '.', decimalSeparator);
    return out;
}

// An absent value and a NaN or infinite one both count as missing.
bool Finite(const std::optional<double>& v) { return v && std::isfinite(*v); }

std::string RangeText(const measure::HistoryRun& run, char decimalSeparator) {
    if (!Finite(run.dTMinK) || !Finite(run.dTMaxK)) return kAbsent;
    // Equal ends show one number; otherwise the minimum and maximum are joined by an ellipsis, so
    // 20 and 60 give "20 … 60".
    if (*run.dTMinK == *run.dTMaxK) return Number(*run.dTMinK, 3, decimalSeparator);
    return Number(*run.dTMinK, 3, decimalSeparator) + " \u2026 " + Number(*run.dTMaxK, 3, decimalSeparator);
}

// "2026-12-14T09:00:00Z" as "2026-12-14 09:00"; anything else as it stands.
std::string StartText(const std::string& startUtc) {
    if (startUtc.empty()) return kAbsent;
    // Needs at least 16 characters and a 'T' at index 10, so that the date (0-9) and the hour and
    // minute (11-15) are present.
    if (startUtc.size() >= 16 && startUtc[10] == 'T') return startUtc.substr(0, 10) + " " + startUtc.substr(11, 5);
    return startUtc;
}

// Takes at most the first 10 characters; a shorter result is what the callers treat as undated.
std::string DateOf(const std::string& startUtc) { return startUtc.substr(0, std::min<std::size_t>(10, startUtc.size())); }

bool Passes(const measure::HistoryRun& run, const HistoryRowFilter& filter) {
    if (!filter.moduleId.empty() && run.moduleId != filter.moduleId) return false;
    const std::string date = DateOf(run.startUtc);
    // An undated run cannot be said to lie within a date range.
    if ((!filter.sinceDate.empty() || !filter.untilDate.empty()) && date.size() < 10) return false;
    // A plain string comparison orders the dates correctly because both sides are YYYY-MM-DD:
    // "2026-03-05" < "2026-12-14".
    if (!filter.sinceDate.empty() && date < filter.sinceDate) return false;
    if (!filter.untilDate.empty() && date > filter.untilDate) return false;
    return true;
}

}  // namespace

const std::vector<std::string>& HistoryHeader() {
    static const std::vector<std::string> header = {"Start (UTC)", "Module", "Source", "Steps",
                                                    "dT [K]", "R [\u03A9]", "S [V/K]", "K [W/K]",
                                                    "ZT", "Pmax [W]", "Flags"};
    return header;
}

std::string FigureText(const measure::HistoryFigure& figure, char decimalSeparator) {
    if (!Finite(figure.value)) return kAbsent;
    std::string text = Number(*figure.value, 4, decimalSeparator);
    if (Finite(figure.u)) text += " \u00B1 " + Number(*figure.u, 2, decimalSeparator);
    return text;
}

std::vector<HistoryRow> HistoryRows(const std::vector<measure::HistoryRun>& runs, const HistoryRowFilter& filter,
                                    char decimalSeparator) {
    std::vector<const measure::HistoryRun*> shown;
    for (const measure::HistoryRun& run : runs) {
        if (Passes(run, filter)) shown.push_back(&run);
    }
    // ISO start times compare as text in time order, so > puts the newest first. Equal starts fall
    // back to ascending folder names, and stable_sort keeps the input order of runs equal in both.
    std::stable_sort(shown.begin(), shown.end(), [](const measure::HistoryRun* a, const measure::HistoryRun* b) {
        return a->startUtc != b->startUtc ? a->startUtc > b->startUtc : a->folder < b->folder;
    });
    std::vector<HistoryRow> rows;
    rows.reserve(shown.size());
    for (const measure::HistoryRun* run : shown) {
        HistoryRow row;
        row.folder = run->folder;
        // An empty reason in unreadable marks the run as readable.
        row.readable = run->unreadable.empty();
        row.tooltip = run->folder;
        row.cells = {StartText(run->startUtc), run->moduleId.empty() ? kAbsent : run->moduleId, run->source};
        if (!row.readable) {
            row.tooltip += "\ncannot be read: " + run->unreadable;
            // Fills every column up to Flags with the absent marker, then puts the reason in
            // Flags, so the row has as many cells as the header.
            row.cells.resize(HistoryHeader().size() - 1, kAbsent);
            row.cells.push_back("unreadable: " + run->unreadable);
        } else {
            row.cells.push_back(std::to_string(run->steps));
            row.cells.push_back(RangeText(*run, decimalSeparator));
            // The five figures follow the header order: R, S, K, ZT, Pmax.
            for (const measure::HistoryFigure* f : {&run->rOhm, &run->sVPerK, &run->kWPerK, &run->zt, &run->pmaxW})
                row.cells.push_back(FigureText(*f, decimalSeparator));
            row.cells.push_back(run->flags);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> HistoryModules(const std::vector<measure::HistoryRun>& runs) {
    // std::set sorts the ids and drops duplicates.
    std::set<std::string> ids;
    for (const measure::HistoryRun& run : runs) {
        if (!run.moduleId.empty()) ids.insert(run.moduleId);
    }
    return {ids.begin(), ids.end()};
}

std::string OverlayCaption(const measure::HistoryRun& run) {
    const std::string date = DateOf(run.startUtc);
    // Only a full 10-character date is used; anything shorter reads as undated.
    return (date.size() == 10 ? date : std::string("undated")) + " " +
           (run.moduleId.empty() ? std::string("no module id") : run.moduleId);
}

}  // namespace kelvara::ui
