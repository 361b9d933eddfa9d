#pragma once
// What the console does with one completed frame from the board: queue it for the debug log,
// apply it as telemetry, and apply every response whose prefix it contains ("<06 ", "<16 ",
// "<19 ", "<08 0-", "<08 1-", "<41 ", "<40 "). A response whose digits are not digits, or whose
// value list is too short, changes nothing.
#include "Advanced/Device/TesselModel.h"
#include "parser/Spiritparser.h"

namespace kelvara {

class LineHandler {
public:
    explicit LineHandler(TesselModel& model) : model_(model) {}

    // line: the frame as collected (opening and closing byte included), NUL-terminated.
    // errorFlag: the frame began in a chunk that held "<ERROR-". logEnabled: copy the line to
    // the diagnostic logger.
    void Handle(const char* line, bool errorFlag, bool logEnabled);

private:
    void ApplyLoad(const std::string& line);
    void ApplyPCMode(const std::string& line, std::size_t at);
    void ApplyCurrentLevel(const std::string& line, std::size_t at);
    void ApplyLimits(const std::string& line, std::size_t at, const char* prefix, int side);
    bool ReadValues(const std::string& line, std::size_t at, const char* prefix, std::size_t needed);

    TesselModel& model_;
    TValueList values_;
};

}  // namespace kelvara
