/*
 * Wraps a SQLite connection and its prepared statements. SqliteDb opens or creates the database
 * file, runs SQL text with Exec and compiles statements with Prepare, keeping the last failure
 * text. Each SqliteStatement finalizes its handle when destroyed and holds the connection handle
 * to read error messages. Bind calls chain, Step walks result rows, and Run executes to the end,
 * then resets and clears the bindings so the statement can be reused.
 */
#include "files/SqliteDb.h"

#include <sqlite3.h>

namespace kelvara {

SqliteDb::~SqliteDb() { Close(); }

bool SqliteDb::Open(const std::string& path) {
    Close();
    error_.clear();
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even on failure. Its message is read first, then
        // Close releases it.
        error_ = path + ": " + (db_ ? sqlite3_errmsg(db_) : "cannot open");
        Close();
        return false;
    }
    // Another process (the window and the CLI) may write at the same time: wait for it briefly.
    sqlite3_busy_timeout(db_, 5000);
    return true;
}

void SqliteDb::Close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool SqliteDb::Exec(const std::string& sql) {
    if (!db_) {
        error_ = "the database is not open";
        return false;
    }
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The message from sqlite3_exec is preferred over the connection's last error.
        // sqlite3_free accepts null.
        error_ = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return false;
    }
    return true;
}

std::unique_ptr<SqliteStatement> SqliteDb::Prepare(const std::string& sql) {
    if (!db_) {
        error_ = "the database is not open";
        return nullptr;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        error_ = sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return std::make_unique<SqliteStatement>(db_, stmt);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

SqliteStatement& SqliteStatement::Bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string may be destroyed before Step.
    // Parameter indices start at 1.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::optional<double> value) {
    // An empty optional binds SQL NULL, which Real reads back as nullopt.
    if (value) sqlite3_bind_double(stmt_, index, *value);
    else sqlite3_bind_null(stmt_, index);
    return *this;
}

bool SqliteStatement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    // Step returns false both at the end of the rows and on error; only an error sets error_. Step
    // never clears error_, which Run does before stepping.
    if (rc != SQLITE_DONE) error_ = sqlite3_errmsg(db_);
    return false;
}

bool SqliteStatement::Run() {
    error_.clear();
    // Steps through every row and discards it, stopping at the end or at the first error.
    while (Step()) {
    }
    const bool ok = error_.empty();
    Reset();
    return ok;
}

void SqliteStatement::Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::string SqliteStatement::Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // The length comes from sqlite3_column_bytes, so embedded NUL bytes survive. A NULL column
    // yields an empty string.
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::int64_t SqliteStatement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::optional<double> SqliteStatement::Real(int column) const {
    // The type is checked first because sqlite3_column_double returns 0.0 for NULL, which would be
    // indistinguishable from a real zero.
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_double(stmt_, column);
}

}  // namespace kelvara
