#pragma once
// A thin RAII layer over the sqlite3 C API: one connection, prepared statements with typed
// binds and columns, and failures as SqliteError carrying SQLite's result code.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace nuvrel::sqlite {

class SqliteError : public std::runtime_error {
  public:
    SqliteError(int code, const std::string& message);
    int code() const { return code_; }  // the primary result code (SQLITE_BUSY, ...)
    // The file is damaged or is not a database at all.
    bool isCorruption() const;

  private:
    int code_;
};

class Database {
  public:
    // Opens (creating when missing) the file for reading and writing.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* handle() const { return db_; }
    void setBusyTimeout(int milliseconds);
    // Runs one or more statements that return nothing of interest.
    void exec(const std::string& sql);
    // The first column of the first row of a one-statement query, as text.
    std::optional<std::string> textOf(const std::string& sql);
    std::int64_t lastInsertRowid() const;
    int changes() const;
    [[noreturn]] void fail(int code) const;

  private:
    sqlite3* db_ = nullptr;
};

class Statement {
  public:
    Statement(Database& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1; an absent value binds NULL.
    Statement& bind(int index, const std::string& value);
    Statement& bind(int index, const std::optional<std::string>& value);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, const std::optional<std::int64_t>& value);
    // True while a row is available; false when done.
    bool step();
    void run() { step(); }

    std::string text(int column) const;  // empty for NULL
    std::optional<std::string> optionalText(int column) const;
    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;

  private:
    Database& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT: the write lock is taken at the start, so two writers never
// deadlock upgrading; rolled back when destroyed without commit().
class Transaction {
  public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    Database& db_;
    bool open_ = true;
};

}  // namespace nuvrel::sqlite
