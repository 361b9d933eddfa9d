#pragma once
// The results rows the MQTT publisher still owes the broker, on disk, so that neither a broker away
// for hours nor a restart of this program loses one: each row is a file of its own, written whole
// and synced before Add returns, and removed only when the broker has acknowledged it. Rows leave
// in the order they came.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvara::remote {

class ResultsQueue {
public:
    struct Entry {
        std::uint64_t id;
        std::string payload;
    };

    // `folder` must exist and belong to this user alone (the caller checks).
    explicit ResultsQueue(std::filesystem::path folder);

    // False (reason in Error()) when the row could not be made durable.
    bool Add(const std::string& payload);
    // Every row not yet removed, oldest first. A half-written file of a crash is never listed.
    std::vector<Entry> Pending() const;
    void Remove(std::uint64_t id);

    const std::string& Error() const { return error_; }
    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::uint64_t next_ = 1;
    std::string error_;
};

}  // namespace kelvara::remote
