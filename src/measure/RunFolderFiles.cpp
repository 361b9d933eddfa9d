#include "measure/RunFolderFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kelvara::measure {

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
    const std::filesystem::path temporary = std::filesystem::path(folder) / ("." + name + ".part");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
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

}  // namespace kelvara::measure
