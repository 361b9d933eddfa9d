#pragma once
// Line-oriented text file writer: keeps the previous file of the same name as a backup ("run.bak",
// or "run.1.bak", "run.2.bak", ... when taken; an old file is never overwritten), creates missing
// folders, writes every line at once (CR LF line ends) and tells its owner whether everything
// reached the file. An empty name means "EventLog.log" in the current folder. When the previous
// file cannot be moved aside safely, or another file takes the name before the new one is created,
// the Log stays closed and Error() says why: it never opens over a file.
#include <cstdio>
#include <string>

#include "files/LogBackup.h"

class Log {
public:
    explicit Log(const std::string& fileName);
    // With the file-system calls of the backup move given (tests).
    Log(const std::string& fileName, const kelvara::MoveCalls& calls);
    virtual ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void WriteLine(const std::string& text);

    const std::string& FileName() const { return fileName_; }
    bool IsOpen() const;
    // True while the file is open and every write so far succeeded.
    bool Good() const;
    // The reason of the first failure (empty while Good()).
    const std::string& Error() const { return error_; }

private:
    std::string fileName_;
    std::FILE* file_ = nullptr;
    bool good_ = false;
    std::string error_;
};
