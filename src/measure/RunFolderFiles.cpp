/*
 * Writes whole files into a run folder, each first to a hidden ".name.part" file and then renamed
 * onto its name. run.json is written this way twice from the same RunRecord: BeginRunRecord at the
 * start, with the start time and no end time, and EndRunRecord at the end, which keeps the start
 * time set earlier and adds the end time and the absent columns.
 */
#include "measure/RunFolderFiles.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "measure/SoftwareVersion.h"

namespace kelvara::measure {

// Copies the serial, both resistances and both sensor factors, and nothing else of the identity.
BoardRecord BoardRecordOf(const BoardIdentity& identity) {
    BoardRecord board;
    board.serial = identity.serial;
    board.rGenOhm = identity.rGenOhm;
    board.rLoadOhm = identity.rLoadOhm;
    board.hotSensorFactor = identity.hotSensorFactor;
    board.coldSensorFactor = identity.coldSensorFactor;
    return board;
}

bool WriteFolderFile(const std::string& folder, const std::string& name, const std::string& text, std::string* error) {
    const std::filesystem::path target = std::filesystem::path(folder) / name;
    // The temporary file sits in the same folder as the target, so the rename does not cross file
    // systems.
    const std::filesystem::path temporary = std::filesystem::path(folder) / ("." + name + ".part");
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        // A failed open, write or flush all show in the stream's state here; the partial file is
        // then removed.
        if (!out) {
            *error = "cannot write " + temporary.string();
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        *error = "cannot write " + target.string() + ": " + ec.message();
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool BeginRunRecord(const std::string& folder, RunRecord& record, std::string* error) {
    // A software text already set is kept; the start time is taken anew on every call.
    if (record.software.empty()) record.software = SoftwareText();
    record.startUtc = UtcText(std::chrono::system_clock::now());
    record.endUtc.clear();
    return WriteFolderFile(folder, "run.json", RunRecordJson(record), error);
}

bool EndRunRecord(const std::string& folder, RunRecord& record, const std::vector<RunResults>& results,
                  std::string* error) {
    record.endUtc = UtcText(std::chrono::system_clock::now());
    // The absent columns are taken from all of the run's results.
    record.absent = AbsentColumns(results);
    return WriteFolderFile(folder, "run.json", RunRecordJson(record), error);
}

}  // namespace kelvara::measure
