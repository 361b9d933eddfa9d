#pragma once
// Reading a subcommand's arguments: options with values, numbers with their ranges. Pure, so the
// parsers of every subcommand are table-tested without a board.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::cli {

// Walks the arguments once; each Take... consumes the option at the cursor when it matches.
class ArgReader {
public:
    explicit ArgReader(const std::vector<std::string>& args) : args_(args) {}

    bool Done() const { return index_ >= args_.size(); }
    const std::string& Current() const { return args_[index_]; }
    void Skip() { ++index_; }

    // "--name" alone: true and consumed when it is the current argument.
    bool TakeFlag(const char* name);
    // "--name VALUE" or "--name=VALUE": the value, consumed; an error when the value is missing.
    // nullopt and no error when the current argument is another option.
    std::optional<std::string> TakeValue(const char* name);

    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    void Fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
    }

private:
    const std::vector<std::string>& args_;
    std::size_t index_ = 0;
    std::string error_;
};

// Whole decimal number within [min, max].
std::optional<long long> ParseWhole(const std::string& text, long long min, long long max);
// Finite decimal number within [min, max] ("." as decimal point).
std::optional<double> ParseDecimal(const std::string& text, double min, double max);
// Decimal or 0x-hexadecimal 32-bit number (a USB location).
std::optional<std::uint32_t> ParseLocation(const std::string& text);

}  // namespace kelvara::cli
