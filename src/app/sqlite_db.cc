/*
 * Wraps the SQLite C interface in small owning classes, and every result other than success
 * becomes an SqlError through Check and Throw. A Statement is prepared on its Connection's handle:
 * Step reports a row or the end, and Run steps to the end and resets for reuse. RowsInsert
 * prepares and keeps one multi-row INSERT for each power of two of rows it is asked for.
 * Transaction issues its begin statement when built and rolls back when destroyed unless Commit
 * succeeded first.
 */
#include "app/sqlite_db.h"

#include <sqlite3.h>

#include <bit>
#include <utility>

namespace zv::app::sql {

namespace {

[[noreturn]] void Throw(sqlite3* db, int code) {
  const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  // Masking keeps the primary code only: an extended code such as SQLITE_BUSY_RECOVERY (5 | 1 << 8
  // = 261) becomes 5, SQLITE_BUSY.
  throw SqlError(code & 0xff, message);
}

void Check(sqlite3* db, int code) {
  if (code != SQLITE_OK) Throw(db, code);
}

// SQLite's count of the memory it holds takes a lock of the whole process on
// every allocation; nothing here reads it. Set before SQLite starts (a
// program that started it earlier keeps the count: the call then fails,
// harmlessly).
void LeaveMemoryUncounted() {
  // A function-local static, so the configuration call runs once however many connections are
  // opened.
  static const int once = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  static_cast<void>(once);
}

}  // namespace

// A connection is used by one thread at a time, so SQLite's own lock of it
// is left out (SQLITE_OPEN_NOMUTEX).
Connection::Connection(const std::string& path, bool create) {
  LeaveMemoryUncounted();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  const int code = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (code == SQLITE_OK) return;
  // The message is read while the handle still lives, because sqlite3_open_v2 can return a handle
  // even when it fails; that handle is then closed and cleared before the throw.
  const SqlError error(code & 0xff, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
  sqlite3_close(db_);
  db_ = nullptr;
  throw error;
}

Connection::~Connection() { sqlite3_close(db_); }

void Connection::Execute(const std::string& sql) {
  Check(db_, sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr));
}

long long Connection::IntegerOf(const std::string& sql) {
  Statement statement(*this, sql);
  // A query that yields no row counts as 0.
  return statement.Step() ? statement.IntegerAt(0) : 0;
}

// sqlite3_db_readonly gives -1 when no database is called "main", so only an answer of exactly 1
// means read-only.
bool Connection::ReadOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

Statement::Statement(Connection& connection, std::string_view sql) : db_(connection.Handle()) {
  // The length is passed, so the view needs no terminating null; only the first statement in `sql`
  // is compiled.
  Check(db_,
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr));
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns.
  Check(db_, sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::BindUncopied(int index, std::string_view text) {
  Check(db_, sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                               SQLITE_STATIC));
  return *this;
}

Statement& Statement::Bind(int index, long long value) {
  Check(db_, sqlite3_bind_int64(statement_, index, value));
  return *this;
}

Statement& Statement::BindNull(int index) {
  Check(db_, sqlite3_bind_null(statement_, index));
  return *this;
}

bool Statement::Step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  // The reset comes before the throw, so the statement can be stepped again afterwards.
  sqlite3_reset(statement_);
  Throw(db_, code);
}

void Statement::Run() {
  while (Step()) {
  }
  // After the reset the next Run starts from the first row, and the parameters stay bound.
  sqlite3_reset(statement_);
}

std::string Statement::TextAt(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  // A NULL column gives a null pointer, read as an empty string. The length comes from
  // sqlite3_column_bytes after the text is fetched, so embedded zero bytes are kept.
  if (!text) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

long long Statement::IntegerAt(int column) const {
  return sqlite3_column_int64(statement_, column);
}

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

RowsInsert::RowsInsert(Connection& connection, std::string insertInto, int columns)
    : connection_(connection), insertInto_(std::move(insertInto)), columns_(columns) {}

Statement& RowsInsert::For(std::size_t rows) {
  // Run only asks for powers of two, so the slot is the exponent: 1 row uses slot 0, 2 rows slot
  // 1, and 16 rows slot 4.
  std::unique_ptr<Statement>& statement = statements_[std::bit_width(rows) - 1];
  if (statement) return *statement;
  std::string group = "(";
  for (int column = 0; column < columns_; ++column) group += column ? ", ?" : "?";
  group += ')';
  std::string sql = insertInto_ + " VALUES ";
  // For 3 columns and 2 rows this gives "INSERT INTO t VALUES (?, ?, ?), (?, ?, ?)".
  for (std::size_t row = 0; row < rows; ++row) (sql += row ? ", " : "") += group;
  statement = std::make_unique<Statement>(connection_, sql);
  return *statement;
}

Transaction::Transaction(Connection& connection, const char* begin) : connection_(connection) {
  connection_.Execute(begin);
}

Transaction::~Transaction() {
  if (!open_) return;
  // A failed rollback leaves SQLite to roll back when the connection closes.
  sqlite3_exec(connection_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  // open_ is cleared only after COMMIT succeeds, so a COMMIT that throws still leads to a rollback
  // in the destructor.
  connection_.Execute("COMMIT");
  open_ = false;
}

}  // namespace zv::app::sql
