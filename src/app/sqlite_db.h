// A thin C++ face of SQLite (Debian's libsqlite3): a connection and its
// prepared statements, closed by their destructors, every failure thrown as
// an SqlError carrying SQLite's code and message.
//
// Thread rule: a connection and its statements are used by one thread at a
// time; an SqlError never leaves the thread that caught it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <memory>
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

// Inserts rows of a fixed number of values, up to kRowsAtOnce in one
// statement ("INSERT ... VALUES (?, ...), (?, ...)"): SQLite then starts one
// statement where it would start one a row. Rows go in runs of a power of
// two, so a handful of statements, each prepared when first needed, serve
// every count.
class RowsInsert {
 public:
  static constexpr std::size_t kRowsAtOnce = 16;  // a power of two

  // `insertInto` is the statement up to VALUES ("INSERT INTO t").
  RowsInsert(Connection& connection, std::string insertInto, int columns);

  // Inserts `count` rows in order: bindRow(statement, first, i) binds the
  // values of row i to the parameters from `first` on.
  template <class BindRow>
  void Run(std::size_t count, const BindRow& bindRow) {
    for (std::size_t done = 0; done < count;) {
      const std::size_t rows = std::bit_floor(std::min(kRowsAtOnce, count - done));
      Statement& statement = For(rows);
      for (std::size_t i = 0; i < rows; ++i)
        bindRow(statement, 1 + static_cast<int>(i) * columns_, done + i);
      statement.Run();
      done += rows;
    }
  }

 private:
  Statement& For(std::size_t rows);

  Connection& connection_;
  std::string insertInto_;
  int columns_;
  // By the power of two of their rows: 1, 2, 4, ... kRowsAtOnce.
  std::array<std::unique_ptr<Statement>, std::bit_width(kRowsAtOnce)> statements_;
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
