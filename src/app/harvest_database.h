// The harvest database: an SQLite file that records each run of
// zorvane-harvest as it happens (its settings, every search page, every
// row), so that a run cut short is continued where it stopped, and a later
// run can leave out what earlier ones kept. Its schema is in the README.
//
// Thread rule: the front end's main thread opens it and calls every member;
// the journal it hands out takes the engine's reports on any thread and
// passes them to one writer thread of the database's own, which commits at
// most kCommitInterval apart. The file is held exclusively while open: a
// second process is refused, and a reader (the sqlite3 shell) waits until
// the run has ended.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "harvest/run_journal.h"
#include "text/text.h"

namespace zv::app {

// How long at most the rows reported stay uncommitted.
inline constexpr std::chrono::milliseconds kCommitInterval(250);
// The schema this program writes and reads (PRAGMA user_version).
inline constexpr int kHarvestSchemaVersion = 2;

// Every setting that decides a run's rows, as kept with it.
struct RunRecord {
  std::string site;         // "http(s)://host:port"
  bool demo = false;        // the built-in demo directory, served at `site`
  std::string profileJson;  // the site profile file's profile; empty for the built-in
  text::Text keywordsText;  // GBK, keywords joined by "\r\n"
  int pages = 1;
  std::string filter;  // month, week, day or all
  int threads = 1;
  bool dedup = false;
  bool skipSeen = false;
};

enum class RunState { Open, Completed, Stopped };

struct StoredRun {
  int number = 0;  // 1 for the file's first run
  RunState state = RunState::Open;
  RunRecord settings;
  harvest::RunSoFar soFar;
};

class HarvestDatabase {
 public:
  // Opens the database file `path`, making it when missing (or empty).
  // Nothing, with `error` naming the file, when it is not a harvest
  // database, is of a newer schema, is damaged, cannot be written, or
  // another process has it open; the file is then left as it was.
  static std::unique_ptr<HarvestDatabase> Open(const std::string& path, std::string* error);
  ~HarvestDatabase();
  HarvestDatabase(const HarvestDatabase&) = delete;
  HarvestDatabase& operator=(const HarvestDatabase&) = delete;

  // The file's latest run with everything kept of it; nothing when the file
  // holds no run or it cannot be read (`error` set then).
  std::optional<StoredRun> LatestRun(std::string* error);
  // The Urls of the rows kept by the runs before run `number`.
  harvest::SeenUrls UrlsBefore(int number, std::string* error);

  // Records a new run and starts recording what it does: the journal to hand
  // the engine. Nothing, with `error` set, when the file cannot be written.
  std::shared_ptr<harvest::RunJournal> BeginRun(const RunRecord& settings, std::string* error);
  // The same for stored run `number`, which is open again from now on.
  std::shared_ptr<harvest::RunJournal> ContinueRun(int number, std::string* error);
  // Writes everything reported, then how the run ended; false, with `error`
  // set, when any of it could not be written. Once the engine is idle.
  bool EndRun(RunState state, std::string* error);

 private:
  struct Impl;
  explicit HarvestDatabase(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zv::app
