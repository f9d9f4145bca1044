#include "app/harvest_database.h"

#include <sqlite3.h>

#include <condition_variable>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "app/file_system.h"
#include "app/sqlite_db.h"
#include "app/sqlite_file_name.h"
#include "harvest/utf8_row.h"
#include "text/codepage.h"

namespace zv::app {

namespace {

using harvest::ResultColumn;
using harvest::Row;
using harvest::SearchPageRecord;

// PRAGMA application_id of a harvest database: "ZvHv".
constexpr long long kApplicationId = 0x5a764876;

// The twelve cells, in ResultColumn order, as columns of run_rows and rows.
constexpr const char* kCellColumns =
    "Id, Name, Url, Source, Description, Industry, Time, Region, Tags, WechatId, QrImage, Status";

// A row's key in listed_rows and row_details: run * 2^32 + row, so the key
// orders rows by run and then row, and a run's rows are one range of keys.
constexpr long long kRowsPerRun = 1LL << 32;

long long RowKey(long long run, long long row) { return run * kRowsPerRun + row; }

// A row is kept in two tables, each written once: the cells its search page
// made when the page arrives, the cells its detail page made when that is
// done (a row without details is not done). The view run_rows joins them;
// a detail cell of a row not done reads as empty text.
const std::string& RowTablesSql() {
  static const std::string sql = R"(
CREATE TABLE listed_rows (
  row_key INTEGER PRIMARY KEY,
  run     INTEGER NOT NULL REFERENCES runs(run),
  row     INTEGER NOT NULL,
  seq     INTEGER NOT NULL,
  Id TEXT, Name TEXT, Url TEXT, Source TEXT
);
CREATE TABLE row_details (
  row_key INTEGER PRIMARY KEY,
  Description TEXT, Industry TEXT, Time TEXT, Region TEXT, Tags TEXT, WechatId TEXT,
  QrImage TEXT, Status TEXT,
  failure TEXT
);
CREATE VIEW run_rows AS SELECT run, row, seq, Id, Name, Url, Source,
  ifnull(Description, '') AS Description, ifnull(Industry, '') AS Industry,
  ifnull(Time, '') AS Time, ifnull(Region, '') AS Region, ifnull(Tags, '') AS Tags,
  ifnull(WechatId, '') AS WechatId, ifnull(QrImage, '') AS QrImage,
  ifnull(Status, '') AS Status, failure, row_details.row_key IS NOT NULL AS done, row_key
  FROM listed_rows LEFT JOIN row_details USING (row_key);
CREATE VIEW rows AS SELECT run, )" +
                                 std::string(kCellColumns) + " FROM run_rows ORDER BY row_key;\n";
  return sql;
}

const std::string& SchemaSql() {
  static const std::string sql = R"(
CREATE TABLE runs (
  run       INTEGER PRIMARY KEY,
  started   TEXT NOT NULL,
  ended     TEXT,
  state     TEXT NOT NULL,
  site      TEXT NOT NULL,
  demo      INTEGER NOT NULL,
  profile   TEXT,
  keywords  TEXT NOT NULL,
  pages     INTEGER NOT NULL,
  filter    TEXT NOT NULL,
  threads   INTEGER NOT NULL,
  dedup     INTEGER NOT NULL,
  skip_seen INTEGER NOT NULL
);
CREATE TABLE pages (
  run       INTEGER NOT NULL REFERENCES runs(run),
  seq       INTEGER NOT NULL,
  keyword   INTEGER NOT NULL,
  page      INTEGER NOT NULL,
  url       TEXT NOT NULL,
  failure   TEXT,
  first_row INTEGER NOT NULL,
  row_count INTEGER NOT NULL,
  dropped   INTEGER NOT NULL,
  skipped   INTEGER NOT NULL,
  PRIMARY KEY (run, seq)
);)" + RowTablesSql();
  return sql;
}

// Version 1 kept a row in one table, run_rows, written when its page arrived
// and again when its detail page was done. Its rows move to version 2's
// tables as they are; a row not done keeps no detail cells (they were the
// empty ones its page made).
const std::string& SchemaOneToTwoSql() {
  static const std::string kRowKeySql = "run * " + std::to_string(kRowsPerRun) + " + row";
  static const std::string sql =
      "DROP VIEW rows;\n"
      "ALTER TABLE run_rows RENAME TO version_one_rows;\n" +
      RowTablesSql() + "INSERT INTO listed_rows SELECT " + kRowKeySql +
      ", run, row, seq, Id, Name, Url, Source FROM version_one_rows;\n"
      "INSERT INTO row_details SELECT " +
      kRowKeySql +
      ", Description, Industry, Time, Region, Tags, WechatId, QrImage, Status, failure "
      "FROM version_one_rows WHERE done;\n"
      "DROP TABLE version_one_rows;\n"
      "PRAGMA user_version=2;\n";
  return sql;
}

// The words of runs.state.
constexpr std::pair<RunState, const char*> kStateWords[] = {
    {RunState::Open, "open"},
    {RunState::Completed, "completed"},
    {RunState::Stopped, "stopped"},
};

const char* StateWord(RunState state) {
  for (const auto& [value, word] : kStateWords)
    if (value == state) return word;
  return "open";
}

// A word that is none of them reads as open: a run to continue.
RunState StateNamed(const std::string& word) {
  for (const auto& [value, name] : kStateWords)
    if (word == name) return value;
  return RunState::Open;
}

// Why a file was refused, in words that follow its name.
class Refusal {
 public:
  explicit Refusal(std::string reason) : reason_(std::move(reason)) {}
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

std::string SqlErrorReason(const sql::SqlError& error) {
  switch (error.Code()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "in use by another process (one harvest at a time writes a database)";
    case SQLITE_NOTADB:
      return "not an SQLite database";
    case SQLITE_CORRUPT:
      return std::string("damaged: ") + error.what();
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      return std::string("cannot be written: ") + error.what();
    default:
      return error.what();
  }
}

// Refuses what is not a harvest database of a schema this program reads,
// and a damaged one. Reads only.
void CheckHarvestDatabase(sql::Connection& connection) {
  if (connection.IntegerOf("PRAGMA application_id") != kApplicationId)
    throw Refusal("not a Zorvane harvest database (an SQLite database of another program)");
  const long long version = connection.IntegerOf("PRAGMA user_version");
  if (version > kHarvestSchemaVersion)
    throw Refusal("made by a newer Zorvane (schema version " + std::to_string(version) +
                  "; this one reads version " + std::to_string(kHarvestSchemaVersion) + ")");
  if (version < 1) throw Refusal("not a Zorvane harvest database (no schema version)");
  sql::Statement check(connection, "PRAGMA quick_check");
  const std::string verdict = check.Step() ? check.TextAt(0) : "no answer";
  if (verdict != "ok") throw Refusal("damaged: " + verdict);
}

// A new file holds nothing yet to keep from a crash, so it is made with few
// waits for the disk: its header is written without a rollback journal (one
// sync), the log and the schema in it without a sync of their own; the run's
// first commit syncs the log, schema included.
void CreateSchema(sql::Connection& connection) {
  connection.Execute("PRAGMA journal_mode=OFF");
  connection.Execute("PRAGMA journal_mode=WAL");
  connection.Execute("PRAGMA synchronous=OFF");
  sql::Transaction transaction(connection);
  connection.Execute(SchemaSql());
  connection.Execute("PRAGMA application_id=" + std::to_string(kApplicationId));
  connection.Execute("PRAGMA user_version=" + std::to_string(kHarvestSchemaVersion));
  transaction.Commit();
}

// Takes the file's lock, which the connection keeps until it closes, and
// brings a file of an earlier schema up to this one in the same transaction.
void HoldExclusivelyAndUpgrade(sql::Connection& connection) {
  connection.Execute("PRAGMA journal_mode=WAL");
  sql::Transaction hold(connection, "BEGIN EXCLUSIVE");
  if (connection.IntegerOf("PRAGMA user_version") == 1) connection.Execute(SchemaOneToTwoSql());
  hold.Commit();
}

std::string Utf8(const text::Text& gbk) { return text::GbkToUtf8(gbk); }

// Keywords as the file keeps them: UTF-8, one a line.
std::string KeywordLines(const text::Text& keywordsText) {
  const std::vector<text::Text> keywords = text::Split(keywordsText, "\r\n");
  std::string lines;
  for (std::size_t i = 0; i < keywords.size(); ++i) {
    if (i) lines += '\n';
    lines += Utf8(keywords[i]);
  }
  return lines;
}

text::Text KeywordsText(const std::string& lines) {
  const std::vector<std::string> keywords = text::Split(lines, "\n");
  text::Text text;
  for (std::size_t i = 0; i < keywords.size(); ++i) {
    if (i) text += "\r\n";
    text += text::Utf8ToGbk(keywords[i]);
  }
  return text;
}

// The column a detail worker writes first; the ones before it stay as the
// search page made them.
constexpr int kFirstDetailCell = static_cast<int>(ResultColumn::Description);

// The reports of the engine, as the writer thread receives them: the cells
// as the table holds them, converted to UTF-8 by the writer. Each is a
// pointer and a number, so a window's queue stays small.
struct PageReport {
  std::unique_ptr<const SearchPageRecord> page;
};
struct RowDoneReport {
  int index = 0;
  harvest::RowSnapshot row;
};
using Report = std::variant<PageReport, RowDoneReport>;

// The journal of one run: takes reports on any thread, and writes them on
// a thread of its own in transactions at most kCommitInterval long.
class Journal : public harvest::RunJournal {
 public:
  Journal(sql::Connection& connection, int run, int pagesKept)
      : connection_(connection),
        run_(run),
        nextSeq_(pagesKept),
        insertPage_(connection, "INSERT INTO pages VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        insertListed_(connection, "INSERT INTO listed_rows", 4 + kFirstDetailCell),
        // A row's details are written once a run; a second report of them
        // takes the place of the first, as it does in the table.
        insertDetails_(connection, "INSERT OR REPLACE INTO row_details",
                       2 + harvest::kColumnCount - kFirstDetailCell),
        writer_([this] { Write(); }) {}

  ~Journal() override { Finish(); }

  void SearchPageDone(SearchPageRecord page) override {
    Queue(PageReport{std::make_unique<const SearchPageRecord>(std::move(page))});
  }
  void RowDone(int index, harvest::RowSnapshot row) override {
    Queue(RowDoneReport{index, std::move(row)});
  }

  // Writes what was reported and ends the writer thread; the first write
  // error, or empty. Later reports are dropped.
  std::string Finish() {
    {
      std::lock_guard lock(mutex_);
      finishing_ = true;
      changed_.notify_all();
    }
    if (writer_.joinable()) writer_.join();
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  // Wakes the writer only when it waits for a window's first report: the
  // reports within a window wait for its end, so a busy run costs its
  // workers no wake-ups.
  void Queue(Report report) {
    std::lock_guard lock(mutex_);
    if (finishing_ || !error_.empty()) return;
    queue_.push_back(std::move(report));
    if (writerIdle_) changed_.notify_all();
  }

  // Takes the reports of the next commit window into `reports` (emptied
  // first, its room handed back to the queue): from the first report on,
  // all that arrive within kCommitInterval (less when finishing). Empty when
  // finishing with none left.
  void NextWindow(std::vector<Report>& reports) {
    reports.clear();
    std::unique_lock lock(mutex_);
    writerIdle_ = true;
    changed_.wait(lock, [this] { return !queue_.empty() || finishing_; });
    writerIdle_ = false;
    changed_.wait_until(lock, std::chrono::steady_clock::now() + kCommitInterval,
                        [this] { return finishing_; });
    std::swap(reports, queue_);
  }

  void Write() {
    std::vector<Report> reports;
    for (;;) {
      NextWindow(reports);
      if (reports.empty()) return;
      if (!WriteWindow(reports)) return;
    }
  }

  // One transaction; false, the error kept, when a write failed. The pages
  // go in the order they came, then the rows done.
  bool WriteWindow(const std::vector<Report>& reports) {
    try {
      sql::Transaction transaction(connection_);
      doneRows_.clear();
      for (const Report& report : reports) {
        if (const auto* page = std::get_if<PageReport>(&report))
          Apply(*page);
        else
          doneRows_.push_back(&std::get<RowDoneReport>(report));
      }
      WriteDone(doneRows_);
      transaction.Commit();
      return true;
    } catch (const sql::SqlError& error) {
      std::lock_guard lock(mutex_);
      error_ = error.what();
      queue_.clear();
      return false;
    }
  }

  // Writes the page and the cells it made of its rows.
  void Apply(const PageReport& report) {
    const SearchPageRecord& page = *report.page;
    const int seq = nextSeq_++;
    insertPage_.Bind(1, run_).Bind(2, seq).Bind(3, page.keywordNumber).Bind(4, page.pageNumber);
    insertPage_.Bind(5, Utf8(page.url));
    BindFailure(insertPage_, 6, page.failure);
    insertPage_.Bind(7, page.firstRow).Bind(8, static_cast<long long>(page.rows.size()));
    insertPage_.Bind(9, page.dropped).Bind(10, page.skipped).Run();
    if (pageRows_.size() < page.rows.size()) pageRows_.resize(page.rows.size());
    for (std::size_t i = 0; i < page.rows.size(); ++i) pageRows_[i].Assign(page.rows[i]);
    insertListed_.Run(page.rows.size(), [&](sql::Statement& statement, int first, std::size_t i) {
      const long long row = page.firstRow + static_cast<long long>(i);
      statement.Bind(first, RowKey(run_, row)).Bind(first + 1, run_);
      statement.Bind(first + 2, row).Bind(first + 3, seq);
      BindCells(statement, first + 4, pageRows_[i], 0, kFirstDetailCell);
    });
  }

  // Writes the cells the detail workers made, from Description on, in the
  // order the rows were done. Each row keeps their UTF-8 form for the
  // table's printing.
  void WriteDone(const std::vector<const RowDoneReport*>& rows) {
    insertDetails_.Run(rows.size(), [&](sql::Statement& statement, int first, std::size_t i) {
      const RowDoneReport& report = *rows[i];
      statement.Bind(first, RowKey(run_, report.index));
      BindCells(statement, first + 1, report.row->Utf8(), kFirstDetailCell, harvest::kColumnCount);
      BindFailure(statement, first + 1 + harvest::kColumnCount - kFirstDetailCell,
                  report.row->failure);
    });
  }

  static void BindFailure(sql::Statement& statement, int index, const std::string& failure) {
    if (failure.empty())
      statement.BindNull(index);
    else
      statement.Bind(index, failure);
  }

  // Binds cells[from, to) to the parameters from `first` on; the cells
  // stay as they are until the statement has run.
  static void BindCells(sql::Statement& statement, int first, const harvest::Utf8Row& cells,
                        int from, int to) {
    for (int column = from; column < to; ++column)
      statement.BindUncopied(first + column - from, cells.Cell(static_cast<ResultColumn>(column)));
  }

  sql::Connection& connection_;
  const int run_;
  // Writer thread only, after construction:
  int nextSeq_;
  std::vector<harvest::Utf8Row> pageRows_;      // a page's rows being written
  std::vector<const RowDoneReport*> doneRows_;  // a window's rows done
  sql::Statement insertPage_;
  sql::RowsInsert insertListed_;
  sql::RowsInsert insertDetails_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Report> queue_;  // guarded by mutex_
  bool finishing_ = false;     // guarded by mutex_
  bool writerIdle_ = false;    // guarded by mutex_: waiting for a window's first report
  std::string error_;          // guarded by mutex_
  std::thread writer_;         // last: starts once the rest is ready
};

}  // namespace

struct HarvestDatabase::Impl {
  std::string path;
  std::unique_ptr<sql::Connection> connection;
  int run = 0;                       // the run recorded now; 0 for none
  std::shared_ptr<Journal> journal;  // its journal

  std::string Problem(const std::string& reason) const {
    return "harvest database " + path + ": " + reason;
  }

  // Runs `body`; false, with `error` set, when an SQL statement fails.
  template <class Body>
  bool Try(Body&& body, std::string* error) {
    try {
      body();
      return true;
    } catch (const sql::SqlError& failure) {
      *error = Problem(SqlErrorReason(failure));
      return false;
    }
  }

  std::shared_ptr<harvest::RunJournal> StartJournal(int number) {
    run = number;
    const long long pages = [&] {
      sql::Statement count(*connection, "SELECT count(*) FROM pages WHERE run = ?");
      count.Bind(1, number);
      return count.Step() ? count.IntegerAt(0) : 0;
    }();
    journal = std::make_shared<Journal>(*connection, number, static_cast<int>(pages));
    return journal;
  }
};

HarvestDatabase::HarvestDatabase(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HarvestDatabase::~HarvestDatabase() {
  if (impl_->journal) impl_->journal->Finish();
}

std::unique_ptr<HarvestDatabase> HarvestDatabase::Open(const std::string& path,
                                                       std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  std::error_code failure;
  const std::filesystem::path file = NativePath(path);
  const bool exists = std::filesystem::exists(file, failure);
  if (exists && std::filesystem::is_directory(file, failure)) {
    *error = impl->Problem("a folder, not a file");
    return nullptr;
  }
  const bool fresh = !exists || std::filesystem::file_size(file, failure) == 0;
  std::string problem;
  try {
    impl->connection = std::make_unique<sql::Connection>(SqliteFileName(path), !exists);
    impl->connection->Execute("PRAGMA locking_mode=EXCLUSIVE");
    if (!fresh) CheckHarvestDatabase(*impl->connection);
    if (impl->connection->ReadOnly()) throw Refusal("cannot be written (the file is read-only)");
    if (fresh)
      CreateSchema(*impl->connection);
    else
      HoldExclusivelyAndUpgrade(*impl->connection);
    impl->connection->Execute("PRAGMA synchronous=FULL");
  } catch (const sql::SqlError& refused) {
    problem = SqlErrorReason(refused);
  } catch (const Refusal& refused) {
    problem = refused.Reason();
  }
  if (problem.empty())
    return std::unique_ptr<HarvestDatabase>(new HarvestDatabase(std::move(impl)));
  *error = impl->Problem(problem);
  impl->connection.reset();
  if (!exists) std::filesystem::remove(file, failure);  // only what this call made
  return nullptr;
}

std::optional<StoredRun> HarvestDatabase::LatestRun(std::string* error) {
  std::optional<StoredRun> latest;
  const bool read = impl_->Try(
      [&] {
        sql::Statement run(*impl_->connection,
                           "SELECT run, state, site, demo, profile, keywords, pages, filter, "
                           "threads, dedup, skip_seen FROM runs ORDER BY run DESC LIMIT 1");
        if (!run.Step()) return;
        StoredRun stored;
        stored.number = static_cast<int>(run.IntegerAt(0));
        stored.state = StateNamed(run.TextAt(1));
        RunRecord& settings = stored.settings;
        settings.site = run.TextAt(2);
        settings.demo = run.IntegerAt(3) != 0;
        settings.profileJson = run.TextAt(4);
        settings.keywordsText = KeywordsText(run.TextAt(5));
        settings.pages = static_cast<int>(run.IntegerAt(6));
        settings.filter = run.TextAt(7);
        settings.threads = static_cast<int>(run.IntegerAt(8));
        settings.dedup = run.IntegerAt(9) != 0;
        settings.skipSeen = run.IntegerAt(10) != 0;

        harvest::RunSoFar& soFar = stored.soFar;
        sql::Statement pages(*impl_->connection,
                             "SELECT keyword, page, url, failure, first_row, dropped, skipped "
                             "FROM pages WHERE run = ? ORDER BY seq");
        pages.Bind(1, stored.number);
        while (pages.Step()) {
          SearchPageRecord page;
          page.keywordNumber = static_cast<int>(pages.IntegerAt(0));
          page.pageNumber = static_cast<int>(pages.IntegerAt(1));
          page.url = text::Utf8ToGbk(pages.TextAt(2));
          page.failure = pages.TextAt(3);
          page.firstRow = static_cast<int>(pages.IntegerAt(4));
          page.dropped = static_cast<int>(pages.IntegerAt(5));
          page.skipped = static_cast<int>(pages.IntegerAt(6));
          soFar.pages.push_back(std::move(page));
        }
        sql::Statement rows(*impl_->connection,
                            std::string("SELECT seq, failure, done, ") + kCellColumns +
                                " FROM run_rows WHERE row_key BETWEEN ? AND ? ORDER BY row_key");
        rows.Bind(1, RowKey(stored.number, 0)).Bind(2, RowKey(stored.number + 1, 0) - 1);
        while (rows.Step()) {
          const auto seq = static_cast<std::size_t>(rows.IntegerAt(0));
          if (seq >= soFar.pages.size()) continue;
          Row cells;
          for (int column = 0; column < harvest::kColumnCount; ++column)
            cells[column] = text::Utf8ToGbk(rows.TextAt(3 + column));
          soFar.pages[seq].rows.push_back(std::move(cells));
          soFar.rowFailures.push_back(rows.TextAt(1));
          soFar.rowDone.push_back(rows.IntegerAt(2) != 0);
        }
        latest = std::move(stored);
      },
      error);
  if (!read) return std::nullopt;
  return latest;
}

harvest::SeenUrls HarvestDatabase::UrlsBefore(int number, std::string* error) {
  auto urls = std::make_shared<std::unordered_set<text::Text>>();
  const bool read = impl_->Try(
      [&] {
        sql::Statement kept(*impl_->connection,
                            "SELECT DISTINCT Url FROM listed_rows WHERE row_key < ?");
        kept.Bind(1, number == 0 ? std::numeric_limits<long long>::max() : RowKey(number, 0));
        while (kept.Step()) urls->insert(text::Utf8ToGbk(kept.TextAt(0)));
      },
      error);
  if (!read) return nullptr;
  return urls;
}

std::shared_ptr<harvest::RunJournal> HarvestDatabase::BeginRun(const RunRecord& settings,
                                                               std::string* error) {
  std::shared_ptr<harvest::RunJournal> journal;
  impl_->Try(
      [&] {
        sql::Statement insert(
            *impl_->connection,
            "INSERT INTO runs (started, state, site, demo, profile, keywords, pages, filter, "
            "threads, dedup, skip_seen) VALUES (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), 'open', "
            "?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.Bind(1, settings.site).Bind(2, settings.demo ? 1 : 0);
        if (settings.profileJson.empty())
          insert.BindNull(3);
        else
          insert.Bind(3, settings.profileJson);
        insert.Bind(4, KeywordLines(settings.keywordsText)).Bind(5, settings.pages);
        insert.Bind(6, settings.filter).Bind(7, settings.threads);
        insert.Bind(8, settings.dedup ? 1 : 0).Bind(9, settings.skipSeen ? 1 : 0).Run();
        journal = impl_->StartJournal(
            static_cast<int>(sqlite3_last_insert_rowid(impl_->connection->Handle())));
      },
      error);
  return journal;
}

std::shared_ptr<harvest::RunJournal> HarvestDatabase::ContinueRun(int number, std::string* error) {
  std::shared_ptr<harvest::RunJournal> journal;
  impl_->Try(
      [&] {
        sql::Statement reopen(*impl_->connection,
                              "UPDATE runs SET state = 'open', ended = NULL WHERE run = ?");
        reopen.Bind(1, number).Run();
        journal = impl_->StartJournal(number);
      },
      error);
  return journal;
}

bool HarvestDatabase::EndRun(RunState state, std::string* error) {
  if (!impl_->journal) return true;
  const std::string writeError = impl_->journal->Finish();
  impl_->journal.reset();
  if (!writeError.empty()) {
    *error = impl_->Problem(writeError);
    return false;
  }
  return impl_->Try(
      [&] {
        sql::Statement end(*impl_->connection,
                           "UPDATE runs SET state = ?, ended = strftime('%Y-%m-%dT%H:%M:%fZ', "
                           "'now') WHERE run = ?");
        end.Bind(1, StateWord(state)).Bind(2, impl_->run).Run();
      },
      error);
}

}  // namespace zv::app
