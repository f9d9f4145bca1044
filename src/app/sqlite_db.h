// A thin C++ face of SQLite (Debian's libsqlite3): a connection and its
// prepared statements, closed by their destructors, every failure thrown as
// an SqlError carrying SQLite's code and message.
//
// Thread rule: a connection and its statements are used by one thread at a
// time; an SqlError never leaves the thread that caught it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace zv::app::sql {

class SqlError : public std::runtime_error {
 public:
  SqlError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  // SQLite's primary result code (SQLITE_BUSY, SQLITE_NOTADB, ...).
  int Code() const { return code_; }

 private:
  int code_;
};

class Connection {
 public:
  // Opens the file named `path` (UTF-8) for reading and writing; with
  // `create`, makes it when missing.
  Connection(const std::string& path, bool create);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one or more statements that return nothing wanted.
  void Execute(const std::string& sql);
  // The first column of the first row of `sql`, as an integer.
  long long IntegerOf(const std::string& sql);
  // Whether the main database is open for reading only.
  bool ReadOnly() const;

  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(Connection& connection, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1. Text is bound as it is (UTF-8).
  Statement& Bind(int index, std::string_view text);
  // The same without a copy: `text` must stay as it is until the statement
  // has run.
  Statement& BindUncopied(int index, std::string_view text);
  Statement& Bind(int index, long long value);
  Statement& BindNull(int index);
  // One step: true when a row is ready to read, false when done.
  bool Step();
  // Steps to the end, then makes the statement ready to run again (its
  // parameters stay bound until bound anew).
  void Run();

  // Columns count from 0.
  std::string TextAt(int column) const;
  long long IntegerAt(int column) const;
  bool IsNull(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

// Runs `sql` statements as one transaction: committed when `body` returns,
// rolled back when it throws.
class Transaction {
 public:
  explicit Transaction(Connection& connection, const char* begin = "BEGIN");
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Connection& connection_;
  bool open_ = true;
};

}  // namespace zv::app::sql
