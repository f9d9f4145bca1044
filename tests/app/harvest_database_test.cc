// zorvane-harvest --db, --resume and --skip-seen, run as a user runs them:
// killed with SIGKILL at seeded points and resumed, compared cell for cell
// with a run that never stopped; what the demo site is asked for counted;
// files that are no harvest database refused and left as they were.
#include "app/harvest_database.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo-site/demo_site.h"
#include "support/cli_process.h"
#include "support/fixtures.h"
#include "text/codepage.h"

namespace zv::app {
namespace {

using testing::CliProcess;

// Every check of the file's contents runs this sqlite3 shell, so those tests need it at this path.
constexpr const char* kSqliteShell = "/usr/bin/sqlite3";

// Reads the whole file as raw bytes. A path that cannot be opened yields an empty string, so a
// before/after comparison of a path that was never created compares two empty strings.
std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Truncates or creates the file and writes the bytes unchanged. The temporary stream is flushed
// and closed at the end of the statement, before the caller reads the file again.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs the sqlite3 shell on `file`; its standard output.
std::string Sqlite(const std::string& file, const std::string& sql) {
  // The file name and the SQL each go through testing::ShellQuoted before being joined into one
  // popen command line. The SQL may span many lines, as in MakeVersionOne.
  const std::string command = std::string(kSqliteShell) + " " + testing::ShellQuoted(file) + " " +
                              testing::ShellQuoted(sql);
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // A failed popen returns an empty string. Every expected output ends in a newline, so the
  // comparison then fails rather than passing.
  if (!pipe) return out;
  char buffer[4096];
  // Reads until fread returns 0 and keeps every byte, including the shell's trailing newline,
  // which the expected strings such as "1\n" carry. Only standard output is captured, and the
  // shell's exit status is not looked at.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The exit status and both captured outputs of one finished program. The tests compare the status
// with 0, 2, 130 (SIGINT) and 137 (SIGKILL).
struct Finished {
  int status;
  std::string out;
  std::string err;
};

// Runs the program without WatchedSite's counting or killing, and reads its output only after Wait
// has returned.
Finished RunCli(const std::vector<std::string>& args) {
  CliProcess cli(args);
  const int status = cli.Wait();
  return {status, cli.Out(), cli.Err()};
}

// The demo site, counting the requests of the run going on, and killing it
// (SIGKILL) as its k-th request of a kind arrives, before the answer.
class WatchedSite {
 public:
  // Ten entries per search page, so three keywords of three pages each give 9 search requests and
  // 90 rows. Every request is slowed by 40 ms, and onRequest reports each target to Arrived.
  WatchedSite() {
    demo::DemoSiteOptions options;
    options.entriesPerPage = 10;
    options.latencyMs = 40;
    options.onRequest = [this](const std::string& target) { Arrived(target); };
    site_ = std::make_unique<demo::DemoSite>(options);
    // EXPECT rather than ASSERT, so a site that fails to start is recorded while construction goes
    // on.
    EXPECT_TRUE(site_->Start());
  }

  std::string Url() const { return site_->BaseUrl(); }

  // Starts the program; it is killed at its `killAt`-th search request
  // (detail request with `inDispatch`), never with killAt 0. Returns its
  // exit status: 137 when killed.
  Finished RunKilledAt(const std::vector<std::string>& args, int killAt, bool inDispatch) {
    {
      // Counters and the kill settings are reset under the lock before the process starts, so
      // Targets and the counts cover only this run. Requests still arriving from an earlier
      // process cannot race this reset.
      std::lock_guard lock(mutex_);
      targets_.clear();
      searches_ = details_ = 0;
      killAt_ = killAt;
      killInDispatch_ = inDispatch;
      killed_ = false;
    }
    // The process may already be sending requests before running_ is set; Arrived waits for it in
    // that case.
    CliProcess cli(args);
    running_.store(&cli);
    const int status = cli.Wait();
    // Cleared after the process has exited and before cli goes out of scope, so running_ never
    // points at a destroyed CliProcess.
    running_.store(nullptr);
    return {status, cli.Out(), cli.Err()};
  }

  // The targets asked for by the run started last, in order of arrival.
  std::vector<std::string> Targets() const {
    // Returns a copy made under the lock, since the site's callback may still be appending.
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  // A target holding "/detail/" counts as a detail request and anything else as a search request,
  // each with its own counter. Example: with killAt 3 and inDispatch false, the third search
  // request gives count 3 and detail false, so kill is true. Detail requests never match, because
  // detail differs from killInDispatch_. killed_ then stops any second signal even if a counter
  // matched again.
  void Arrived(const std::string& target) {
    bool kill = false;
    {
      std::lock_guard lock(mutex_);
      targets_.push_back(target);
      const bool detail = target.find("/detail/") != std::string::npos;
      const int count = detail ? ++details_ : ++searches_;
      kill = !killed_ && killAt_ > 0 && detail == killInDispatch_ && count == killAt_;
      killed_ = killed_ || kill;
    }
    // The signal is sent after the lock is released, so waiting for running_ never blocks other
    // requests from being recorded.
    if (!kill) return;
    // The program may ask before the test has taken note of it.
    while (!running_.load()) std::this_thread::yield();
    // The exit status then reads 128 + SIGKILL, which is 137.
    running_.load()->Signal(SIGKILL);
  }

  std::unique_ptr<demo::DemoSite> site_;
  // Atomic because the site's request thread reads it while the test thread sets and clears it.
  std::atomic<CliProcess*> running_{nullptr};
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;  // guarded by mutex_
  int searches_ = 0;                  // guarded by mutex_
  int details_ = 0;                   // guarded by mutex_
  int killAt_ = 0;                    // guarded by mutex_
  bool killInDispatch_ = false;       // guarded by mutex_
  bool killed_ = false;               // guarded by mutex_
};

// The path and query of an absolute URL ("http://host:port/path?query").
std::string TargetOf(const std::string& url) {
  const size_t authority = url.find("//");
  const size_t path = url.find('/', authority == std::string::npos ? 0 : authority + 2);
  return path == std::string::npos ? url : url.substr(path);
}

// What the database holds of its latest run: the targets of the search
// pages fetched, and of the detail pages of the rows done.
std::set<std::string> KeptTargets(const std::string& file) {
  // Reads the file through HarvestDatabase, the program's own reader, so it sees the same run a
  // --resume would see.
  std::set<std::string> kept;
  std::string error;
  const auto database = HarvestDatabase::Open(file, &error);
  EXPECT_TRUE(database) << error;
  if (!database) return kept;
  const std::optional<StoredRun> run = database->LatestRun(&error);
  // With no stored run the set stays empty, and the "fetched again" checks pass for every target.
  if (!run) return kept;
  // One index runs through rowDone across all pages in page order rather than restarting per page.
  // With 9 pages of 10 rows, the first row of the second page is rowDone[10].
  int row = 0;
  for (const harvest::SearchPageRecord& page : run->soFar.pages) {
    // Only pages stored without a failure count as fetched. URLs go through text::GbkToUtf8 so
    // they compare with the targets the site records.
    if (page.failure.empty()) kept.insert(TargetOf(text::GbkToUtf8(page.url)));
    for (const harvest::Row& cells : page.rows) {
      if (run->soFar.rowDone[row++])
        kept.insert(TargetOf(text::GbkToUtf8(cells[static_cast<int>(harvest::ResultColumn::Url)])));
    }
  }
  return kept;
}

// 3 keywords × 3 pages give 9 search requests and 90 rows. The reference run's summary checks this
// count.
std::vector<std::string> HarvestArgs(const WatchedSite& site) {
  return {"--site", site.Url(), "--keyword", "a",         "--keyword", "b",    "--keyword",
          "c",      "--pages",  "3",         "--threads", "3",         "--tsv"};
}

// Takes args by value, so the caller's vector is left unchanged.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// One kill: at the k-th search request, or the k-th detail request.
struct KillPoint {
  // True for a kill at a detail request, false for a kill at a search request.
  bool inDispatch;
  // 1-based count of requests of that kind within one run.
  int request;
};

// Example: {{false, 4}, {true, 17}} gives " search 4 detail 17". The leading space follows "killed
// at" in traces and printed lines.
std::string Describe(const std::vector<KillPoint>& kills) {
  std::string text;
  for (const KillPoint& kill : kills)
    text += std::string(kill.inDispatch ? " detail " : " search ") + std::to_string(kill.request);
  return text;
}

// Kill points drawn from a fixed seed: each run is killed once, at one of
// its 9 search requests or one of its first 60 detail requests, then
// resumed; some are killed in the search phase and their resume again in the
// dispatch.
std::vector<std::vector<KillPoint>> SeededKillPoints() {
  // A fixed seed gives the same kill points on every test run. The search draws start at 2, so no
  // run is killed at its first search request.
  std::mt19937 random(19);
  std::uniform_int_distribution<int> search(2, 9);
  std::uniform_int_distribution<int> detail(1, 60);
  std::vector<std::vector<KillPoint>> cases;
  // i = 0, 2, 4, 6 give four search kills; i = 1, 3, 5 give three detail kills; i = 7, 8, 9 give
  // three double kills, ten cases in all. Inside a braced list the search draw is evaluated before
  // the detail draw.
  for (int i = 0; i < 10; ++i) {
    if (i < 7 && i % 2 == 0) cases.push_back({{false, search(random)}});
    if (i < 7 && i % 2 == 1) cases.push_back({{true, detail(random)}});
    if (i >= 7) cases.push_back({{false, search(random)}, {true, detail(random)}});
  }
  return cases;
}

TEST(HarvestCliDatabase, AKilledRunResumedGivesTheUninterruptedOutputFetchingNothingTwice) {
  WatchedSite site;
  // killAt 0 never kills, so this is the uninterrupted reference whose output every resumed run
  // must match byte for byte.
  const Finished reference = site.RunKilledAt(HarvestArgs(site), 0, false);
  ASSERT_EQ(reference.status, 0) << reference.err;
  ASSERT_NE(reference.err.find("summary: 90 rows, 90 detail pages fetched"), std::string::npos)
      << reference.err;

  for (const std::vector<KillPoint>& kills : SeededKillPoints()) {
    SCOPED_TRACE("killed at" + Describe(kills));
    const std::string file = testing::MakeTempFolder() + "/run.db";
    std::vector<std::string> args = With(HarvestArgs(site), {"--db", file});
    for (const KillPoint& kill : kills) {
      const Finished killed = site.RunKilledAt(args, kill.request, kill.inDispatch);
      ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
      EXPECT_EQ(Sqlite(file, "select state from runs"), "open\n");
      // After the first kill the command line is only --db, --resume and --tsv. The site, keywords
      // and pages must come from the file.
      args = {"--db", file, "--resume", "--tsv"};
    }
    // Taken before the final resume, so any target that resume requests again can be checked
    // against what was already stored.
    const std::set<std::string> kept = KeptTargets(file);
    const auto keptDetails = std::count_if(kept.begin(), kept.end(), [](const std::string& target) {
      return target.find("/detail/") != std::string::npos;
    });
    // Informational output. The set's size minus its detail targets is the number of search pages
    // kept.
    std::cout << "killed at" << Describe(kills) << ": " << kept.size() - keptDetails
              << " search pages and " << keptDetails << " rows done were kept\n";
    const Finished resumed = site.RunKilledAt(args, 0, false);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.out, reference.out);
    for (const std::string& target : site.Targets())
      EXPECT_EQ(kept.count(target), 0u) << "fetched again: " << target;
    // One run of state completed: resuming continued the stored run instead of adding another.
    EXPECT_EQ(Sqlite(file, "select state, count(*) from runs"), "completed|1\n");
  }
}

TEST(HarvestCliDatabase, ResumingACompletedRunFetchesNothingAndGivesItAgain) {
  WatchedSite site;
  const std::string file = testing::MakeTempFolder() + "/run.db";
  const Finished first = site.RunKilledAt(With(HarvestArgs(site), {"--db", file}), 0, false);
  ASSERT_EQ(first.status, 0) << first.err;

  // A completed run resumed asks the site for nothing. Its summary still reports the stored run's
  // 90 detail pages.
  const Finished again = site.RunKilledAt({"--db", file, "--resume", "--tsv"}, 0, false);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, first.out);
  EXPECT_TRUE(site.Targets().empty());
  EXPECT_NE(again.err.find("summary: 90 rows, 90 detail pages fetched, 0 failed\n"),
            std::string::npos)
      << again.err;

  // The same completed run given again in another output format: 90 lines, the first starting with
  // Id 1.
  const Finished asJson =
      site.RunKilledAt({"--db", file, "--resume", "--format", "jsonl"}, 0, false);
  EXPECT_EQ(asJson.status, 0) << asJson.err;
  EXPECT_TRUE(asJson.out.starts_with("{\"Id\":\"1\"")) << asJson.out.substr(0, 80);
  EXPECT_EQ(std::count(asJson.out.begin(), asJson.out.end(), '\n'), 90);
  EXPECT_TRUE(site.Targets().empty());
}

TEST(HarvestCliDatabase, ResumeTakesTheStoredSettingsAndRefusesOthers) {
  WatchedSite site;
  const std::string file = testing::MakeTempFolder() + "/run.db";
  const std::vector<std::string> args = {"--site", site.Url(), "--keyword", "a",    "--pages",
                                         "2",      "--filter", "week",      "--db", file};
  // Killed at the 12th of the 20 detail requests that one keyword of two pages gives.
  const Finished killed = site.RunKilledAt(args, 12, true);
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;

  struct Case {
    const char* name;
    std::vector<std::string> extra;
    const char* refusal;  // empty when taken
  };
  const Case cases[] = {
      {"another page count", {"--pages", "3"}, "--pages 3 would change its rows (the run has 2)"},
      {"another keyword", {"--keyword", "b"}, "--keyword b would change its rows (the run has a)"},
      {"another filter", {"--filter", "day"}, "--filter day would change its rows"},
      {"another thread count", {"--threads", "9"}, "--threads 9 would change its rows"},
      {"de-duplication", {"--dedup"}, "--dedup on would change its rows (the run has off)"},
      {"skipping the seen", {"--skip-seen"}, "--skip-seen on would change its rows"},
      {"another site", {"--site", "http://127.0.0.1:9"}, "--site http://127.0.0.1:9 would change"},
      {"no --db", {"--resume"}, "--resume needs --db"},
  };
  // Each refusal must exit with 2, print its reason, request nothing and leave the .dump of the
  // file unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> resume = c.extra;
    // c.name is compared as a std::string. The "no --db" case passes only --resume, with no file.
    if (std::string(c.name) != "no --db") resume = With({"--db", file, "--resume"}, c.extra);
    const std::string before = Sqlite(file, ".dump");
    const Finished refused = site.RunKilledAt(resume, 0, false);
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find(c.refusal), std::string::npos) << refused.err;
    EXPECT_TRUE(site.Targets().empty());
    EXPECT_EQ(Sqlite(file, ".dump"), before);
  }

  // The same command line again, --resume added, is taken.
  const Finished resumed = site.RunKilledAt(With(args, {"--resume", "--tsv"}), 0, false);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  // A run without --db over the same settings gives the output the resumed run must match.
  const Finished whole = site.RunKilledAt(
      {"--site", site.Url(), "--keyword", "a", "--pages", "2", "--filter", "week", "--tsv"}, 0,
      false);
  EXPECT_EQ(resumed.out, whole.out);
}

TEST(HarvestCliDatabase, AStoppedRunIsResumedAndAnEmptyFileHasNothingToResume) {
  WatchedSite site;
  const std::string folder = testing::MakeTempFolder();
  const std::string file = folder + "/run.db";
  {
    CliProcess cli(With(HarvestArgs(site), {"--db", file}));
    // The program is interrupted once this message appears on its standard error, during the
    // detail phase. 130 is 128 + SIGINT, and the run is stored as stopped.
    ASSERT_TRUE(cli.AwaitError("正在采集详细信息,请稍候...")) << cli.Err();
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 130) << cli.Err();
  }
  EXPECT_EQ(Sqlite(file, "select state from runs"), "stopped\n");
  const Finished resumed = site.RunKilledAt({"--db", file, "--resume", "--tsv"}, 0, false);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out, site.RunKilledAt(HarvestArgs(site), 0, false).out);

  // A path with no file yet: --resume finds no run and exits with 2.
  const Finished nothing = RunCli({"--db", folder + "/new.db", "--resume"});
  EXPECT_EQ(nothing.status, 2);
  EXPECT_NE(nothing.err.find(folder + "/new.db: holds no run to resume"), std::string::npos)
      << nothing.err;
}

// Turns a harvest database into one of schema version 1, as the first
// release wrote them: each row in one table, run_rows.
void MakeVersionOne(const std::string& file) {
  // The whole script runs in one transaction. The rows are copied out before the views and tables
  // they are read from are dropped. INSERT ... SELECT * depends on kept having the same column
  // order as the new run_rows, which has the same columns and key (run, row).
  Sqlite(file, R"(
BEGIN;
CREATE TABLE kept AS SELECT run, row, seq, Id, Name, Url, Source, Description, Industry, Time,
  Region, Tags, WechatId, QrImage, Status, failure, done FROM run_rows;
DROP VIEW rows; DROP VIEW run_rows; DROP TABLE listed_rows; DROP TABLE row_details;
CREATE TABLE run_rows (
  run INTEGER NOT NULL REFERENCES runs(run),
  row INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  Id TEXT, Name TEXT, Url TEXT, Source TEXT, Description TEXT, Industry TEXT,
  Time TEXT, Region TEXT, Tags TEXT, WechatId TEXT, QrImage TEXT, Status TEXT,
  failure TEXT,
  done INTEGER NOT NULL,
  PRIMARY KEY (run, row)
);
INSERT INTO run_rows SELECT * FROM kept;
DROP TABLE kept;
CREATE VIEW rows AS SELECT run, Id, Name, Url, Source, Description, Industry, Time, Region, Tags,
  WechatId, QrImage, Status FROM run_rows ORDER BY run, row;
PRAGMA user_version = 1;
COMMIT;)");
}

// The same query before and after the upgrade must give identical rows, and user_version must move
// from 1 to 2.
TEST(HarvestCliDatabase, AVersionOneFileIsUpgradedInPlaceKeepingEveryRow) {
  WatchedSite site;
  const std::string folder = testing::MakeTempFolder();
  const std::string everyRow =
      "select run, row, seq, Id, Name, Url, Source, Description, Industry, Time, Region, Tags, "
      "WechatId, QrImage, Status, failure, done from run_rows order by run, row";

  // A completed run: given again, unchanged, without a request.
  const std::string completed = folder + "/completed.db";
  const Finished first = site.RunKilledAt(With(HarvestArgs(site), {"--db", completed}), 0, false);
  ASSERT_EQ(first.status, 0) << first.err;
  MakeVersionOne(completed);
  ASSERT_EQ(Sqlite(completed, "pragma user_version"), "1\n");
  const std::string rowsBefore = Sqlite(completed, everyRow);
  const Finished again = site.RunKilledAt({"--db", completed, "--resume", "--tsv"}, 0, false);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, first.out);
  EXPECT_TRUE(site.Targets().empty());
  EXPECT_EQ(Sqlite(completed, "pragma user_version"), "2\n");
  EXPECT_EQ(Sqlite(completed, everyRow), rowsBefore);

  // A run killed halfway: resumed as a version 2 file, fetching only what
  // it lacks.
  const std::string killed = folder + "/killed.db";
  ASSERT_EQ(site.RunKilledAt(With(HarvestArgs(site), {"--db", killed}), 30, true).status,
            128 + SIGKILL);
  // Read before MakeVersionOne, while the file is still in the layout HarvestDatabase reads.
  const std::set<std::string> kept = KeptTargets(killed);
  MakeVersionOne(killed);
  const Finished resumed = site.RunKilledAt({"--db", killed, "--resume", "--tsv"}, 0, false);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out, first.out);
  for (const std::string& target : site.Targets())
    EXPECT_EQ(kept.count(target), 0u) << "fetched again: " << target;
  // All 90 rows present and done after the upgrade and resume.
  EXPECT_EQ(Sqlite(killed, "select count(*), sum(done) from run_rows"), "90|90\n");
}

// Urls in column Url of a --tsv output.
std::vector<std::string> UrlsOf(const std::string& out) {
  std::vector<std::string> urls;
  const auto lines = testing::SplitTsv(out);
  for (size_t i = 1; i < lines.size(); ++i) urls.push_back(lines[i].at(2));
  return urls;
}

TEST(HarvestCliDatabase, SkipSeenLeavesOutWhatEarlierRunsKept) {
  WatchedSite site;
  const std::string file = testing::MakeTempFolder() + "/run.db";
  const std::vector<std::string> base = {"--site", site.Url(), "--keyword", "a",
                                         "--tsv",  "--db",     file};
  const Finished first = RunCli(With(base, {"--pages", "1"}));
  ASSERT_EQ(first.status, 0) << first.err;
  // Page 1's ten entries are already stored, so of the 20 listed only page 2's ten are kept. Their
  // Ids are renumbered from 1.
  const Finished second = RunCli(With(base, {"--pages", "2", "--skip-seen"}));
  ASSERT_EQ(second.status, 0) << second.err;
  const Finished both = RunCli({"--site", site.Url(), "--keyword", "a", "--pages", "2", "--tsv"});

  // The second run lists page 2's entries only, numbered from 1.
  const std::vector<std::string> all = UrlsOf(both.out);
  ASSERT_EQ(all.size(), 20u);
  EXPECT_EQ(UrlsOf(first.out), std::vector<std::string>(all.begin(), all.begin() + 10));
  EXPECT_EQ(UrlsOf(second.out), std::vector<std::string>(all.begin() + 10, all.end()));
  const auto lines = testing::SplitTsv(second.out);
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i][0], std::to_string(i));
  EXPECT_NE(second.err.find("summary: 10 rows, 10 detail pages fetched, 0 failed, 10 rows seen "
                            "before skipped\n"),
            std::string::npos)
      << second.err;

  // A third run finds nothing new.
  const Finished third = RunCli(With(base, {"--pages", "2", "--skip-seen"}));
  EXPECT_EQ(third.status, 0) << third.err;
  EXPECT_NE(third.err.find("summary: 0 rows, 0 detail pages fetched, 0 failed, 20 rows seen "
                           "before skipped\n"),
            std::string::npos)
      << third.err;
  // The third run adds no rows, so group by shows only runs 1 and 2.
  EXPECT_EQ(Sqlite(file, "select run, count(*) from rows group by run"), "1|10\n2|10\n");
}

TEST(HarvestCliDatabase, TheSqliteShellReadsTheRowsBesideTheirRun) {
  WatchedSite site;
  const std::string file = testing::MakeTempFolder() + "/run.db";
  const Finished run = RunCli({"--site", site.Url(), "--keyword", "a", "--tsv", "--db", file});
  ASSERT_EQ(run.status, 0) << run.err;

  std::string expected;
  const auto lines = testing::SplitTsv(run.out);
  // Columns 1 and 9 of each TSV line, joined with '|', the shell's default separator.
  for (size_t i = 1; i < lines.size(); ++i) expected += lines[i][1] + "|" + lines[i][9] + "\n";
  EXPECT_EQ(Sqlite(file, "select Name, WechatId from rows"), expected);
  EXPECT_EQ(Sqlite(file, "select distinct run from rows"), "1\n");
  EXPECT_EQ(Sqlite(file, "pragma user_version"), "2\n");
  // A run given only site and keyword stores pages 1, filter day, threads 5 and neither dedup nor
  // skip-seen.
  EXPECT_EQ(Sqlite(file,
                   "select state, keywords, pages, filter, threads, dedup, skip_seen, "
                   "ended >= started from runs"),
            "completed|a|1|day|5|0|0|1\n");
  EXPECT_EQ(Sqlite(file, "select count(*), sum(failure is null), sum(row_count) from pages"),
            "1|1|10\n");
  EXPECT_EQ(Sqlite(file, "select count(*) from run_rows where done = 1 and failure is null"),
            "10\n");
}

TEST(HarvestCliDatabase, FilesThatAreNoHarvestDatabaseAreRefusedAndLeftAsTheyWere) {
  WatchedSite site;
  const std::string folder = testing::MakeTempFolder();
  // A harvest database to damage.
  const std::string good = folder + "/good.db";
  // Three pages give a file over 8192 bytes, so the truncated and overwritten cases damage content
  // past the start of the file.
  ASSERT_EQ(RunCli({"--site", site.Url(), "--keyword", "a", "--pages", "3", "--db", good}).status,
            0);
  const std::string goodBytes = FileBytes(good);
  ASSERT_GT(goodBytes.size(), 8192u);

  struct Case {
    const char* name;
    std::string path;
    std::function<void(const std::string&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a text file", folder + "/notes.txt",
       [](const std::string& path) { WriteBytes(path, std::string(3000, 'x') + "\n"); },
       "not an SQLite database"},
      {"another program's database", folder + "/other.db",
       [](const std::string& path) {
         Sqlite(path, "create table t (x); insert into t values (1)");
       },
       "not a Zorvane harvest database"},
      {"a newer schema", folder + "/newer.db",
       [&](const std::string& path) {
         WriteBytes(path, goodBytes);
         Sqlite(path, "pragma user_version = 3");
       },
       "made by a newer Zorvane (schema version 3; this one reads version 2)"},
      {"a truncated file", folder + "/truncated.db",
       [&](const std::string& path) {
         WriteBytes(path, goodBytes.substr(0, goodBytes.size() / 2));
       },
       "damaged"},
      {"a file with garbage inside", folder + "/garbage.db",
       [&](const std::string& path) {
         std::string bytes = goodBytes;
         // Every 7th byte from offset 4096 on is overwritten. The first 4096 bytes, which hold the
         // 100-byte SQLite header, stay as they were, and the expected reason is "damaged".
         for (size_t i = 4096; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(i * 31);
         WriteBytes(path, bytes);
       },
       "damaged"},
      {"a folder", folder + "/a-folder",
       [](const std::string& path) { std::filesystem::create_directory(path); },
       "a folder, not a file"},
      {"a folder that does not exist", folder + "/missing/run.db", [](const std::string&) {},
       "cannot be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(c.path);
    // Snapshot after making the case and before the run. Each refusal must leave the bytes
    // unchanged and create no "-wal" file beside them.
    const std::string before = FileBytes(c.path);
    const Finished refused =
        site.RunKilledAt({"--site", site.Url(), "--keyword", "a", "--db", c.path}, 0, false);
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find("harvest database " + c.path + ": " + c.reason), std::string::npos)
        << refused.err;
    EXPECT_TRUE(site.Targets().empty());
    EXPECT_TRUE(FileBytes(c.path) == before);
    EXPECT_FALSE(std::filesystem::exists(c.path + "-wal"));
  }
}

TEST(HarvestCliDatabase, ASecondProcessOnTheSameFileIsRefused) {
  WatchedSite site;
  const std::string file = testing::MakeTempFolder() + "/run.db";
  CliProcess first(With(HarvestArgs(site), {"--db", file}));
  // The second process starts only once the first has printed its keyword progress, so the first
  // holds the file.
  ASSERT_TRUE(first.AwaitError("正在采集关键词")) << first.Err();
  const Finished second = RunCli({"--site", site.Url(), "--keyword", "z", "--db", file});
  EXPECT_EQ(second.status, 2) << second.err;
  EXPECT_NE(second.err.find("harvest database " + file + ": in use by another process"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(first.Wait(), 0) << first.Err();
  // The refused second run stored nothing. The single run's keywords column holds a, b and c
  // separated by newlines.
  EXPECT_EQ(Sqlite(file, "select count(*), group_concat(keywords) from runs"), "1|a\nb\nc\n");
}

}  // namespace
}  // namespace zv::app
