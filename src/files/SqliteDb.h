#pragma once
// A thin owner of one SQLite database file and its prepared statements. Values reach SQL only
// through bound parameters, never spliced into the statement's text. Not thread-safe: one owner.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kelvara {

class SqliteStatement;

class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens (creating when absent) the file; false with the reason in Error().
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

    // Statements without parameters (schema, transactions); false with the reason in Error().
    bool Exec(const std::string& sql);
    // nullptr with the reason in Error() when the statement does not compile.
    std::unique_ptr<SqliteStatement> Prepare(const std::string& sql);
    const std::string& Error() const { return error_; }

private:
    sqlite3* db_ = nullptr;
    std::string error_;
};

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1, as in SQL's "?1".
    SqliteStatement& Bind(int index, const std::string& text);
    SqliteStatement& Bind(int index, std::int64_t value);
    SqliteStatement& Bind(int index, std::optional<double> value);  // nullopt binds NULL

    // True while there is a row to read; false at the end or on error (then Error() says why).
    bool Step();
    // Runs a statement that returns no rows to its end; false with the reason.
    bool Run();
    void Reset();

    std::string Text(int column) const;
    std::int64_t Int(int column) const;
    std::optional<double> Real(int column) const;  // nullopt for NULL

    const std::string& Error() const { return error_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
    std::string error_;
};

}  // namespace kelvara
