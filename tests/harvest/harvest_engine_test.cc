/*
 * Runs HarvestEngine end to end against a local demo site, or against fake transport functions,
 * and checks the rows, statuses, notices, progress counts and journal records a run leaves. The
 * settings, view and journal are replaced by recording classes that a test thread can change or
 * read while engine threads use them. Gates and counters wrap the config's search and detail fetch
 * functions. With them a test can hold fetches at a chosen point and then call Stop, Collect,
 * ClearRows or CancelTransfers at that moment. The final test checks WaitDuration's conversion to
 * milliseconds.
 */
#include "harvest/harvest_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "demo-site/demo_site.h"
#include "harvest/detail_worker.h"
#include "harvest/wait_pumping.h"
#include "support/fixtures.h"
#include "text/codepage.h"

namespace zv::harvest {
namespace {

using text::Gbk;
using text::GbkToUtf8;

// Settings the test changes while a run reads them.
class TestSettings : public RunSettings {
 public:
  // Each getter copies its field while holding the mutex, so a read that races a Set returns
  // either the old text or the new one, never a mix.
  Text KeywordsText() const override { return Get(keywords_); }
  Text PagesText() const override { return Get(pages_); }
  TimeFilter Filter() const override {
    std::lock_guard lock(mutex_);
    return filter_;
  }
  Text WorkerCapText() const override { return Get(cap_); }

  // Converts each UTF-8 argument with Gbk and replaces all three fields under one lock. The time
  // filter is never changed here, so every run sees WithinDay.
  void Set(const std::string& keywordsUtf8, const std::string& pagesUtf8,
           const std::string& capUtf8) {
    std::lock_guard lock(mutex_);
    keywords_ = Gbk(keywordsUtf8);
    pages_ = Gbk(pagesUtf8);
    cap_ = Gbk(capUtf8);
  }

 private:
  Text Get(const Text& field) const {
    std::lock_guard lock(mutex_);
    return field;
  }
  mutable std::mutex mutex_;
  Text keywords_, pages_, cap_;
  TimeFilter filter_ = TimeFilter::WithinDay;
};

// Settings whose `blockingRead`-th read of the worker cap waits until
// released: the dispatcher has then decided on a row but not yet started its
// worker, and a test can run Stop in between.
class BlockingCapSettings : public TestSettings {
 public:
  // Reads are counted from 1, so blockingRead 3 lets the first two cap reads return at once and
  // holds the third.
  explicit BlockingCapSettings(int blockingRead) : blockingRead_(blockingRead) {}

  // The cap is read through the base class, which takes its own lock, before this class's separate
  // mutex is taken. Only the read whose count matches blocks; every later read finds the counter
  // past blockingRead_ and returns at once.
  Text WorkerCapText() const override {
    const Text cap = TestSettings::WorkerCapText();
    std::unique_lock lock(mutex_);
    // The counter is increased under the lock, so even when several threads read the cap, exactly
    // one read is the blocking one.
    if (++reads_ != blockingRead_) return cap;
    blocked_ = true;
    changed_.notify_all();
    // Waiting releases the mutex, which lets AwaitBlocked wake and Release set released_ while
    // this read is still held.
    changed_.wait(lock, [this] { return released_; });
    return cap;
  }
  // Returns at once if the blocking read has already happened.
  void AwaitBlocked() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return blocked_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  const int blockingRead_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable int reads_ = 0;
  mutable bool blocked_ = false;
  bool released_ = false;
};

// Records what a run shows, and every write that arrives with a revoked token
// (the engine promises there are none).
class RecordingView : public RunView {
 public:
  // A write whose token is no longer live is counted and still recorded, so a test can check
  // LateWrites and also see what arrived.
  void ShowStatus(const RunTokenPtr& token, const Text& text) override {
    std::lock_guard lock(mutex_);
    if (!token->IsLive()) ++lateWrites_;
    statuses_.push_back(GbkToUtf8(text));
  }
  void SetCollectEnabled(const RunTokenPtr& token, bool enabled) override {
    std::lock_guard lock(mutex_);
    if (!token->IsLive()) ++lateWrites_;
    collectEnabled_.push_back(enabled);
  }
  // Notices carry no token and are never counted as late. Each is stored as title, colon, text,
  // which is the form the empty-settings test compares against.
  void ShowNotice(const Text& text, const Text& title) override {
    std::lock_guard lock(mutex_);
    notices_.push_back(GbkToUtf8(title) + ":" + GbkToUtf8(text));
  }

  std::vector<std::string> Statuses() const {
    std::lock_guard lock(mutex_);
    return statuses_;
  }
  std::vector<bool> CollectEnabled() const {
    std::lock_guard lock(mutex_);
    return collectEnabled_;
  }
  std::vector<std::string> Notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
  }
  int LateWrites() const {
    std::lock_guard lock(mutex_);
    return lateWrites_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> statuses_;
  std::vector<bool> collectEnabled_;
  std::vector<std::string> notices_;
  int lateWrites_ = 0;
};

// Holds detail fetches (or the search fetches from the n-th on) until opened,
// or until the fetch is cancelled.
class Gate {
 public:
  // Opening is permanent: once open, every later Pass returns true without waiting.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits while closed; false when cancelled first.
  bool Pass(const web::CancelToken* cancel) {
    std::unique_lock lock(mutex_);
    // The caller is counted before it waits and is never uncounted, so waiting_ is the number of
    // Pass calls begun, not the number still held.
    ++waiting_;
    changed_.notify_all();
    while (!open_) {
      if (cancel && cancel->IsCancelled()) return false;
      // Nothing here wakes the wait when the token is cancelled, so the loop rechecks every 5 ms.
      // With a null token, only Open ends the wait.
      changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
  }
  // The count is cumulative. AwaitWaiting(2) returns once two Pass calls have started, even if one
  // of them has since gone through an open gate.
  void AwaitWaiting(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

class HarvestEngineTest : public ::testing::Test {
 protected:
  // Each keyword always has three result pages on the demo site. latencyMs slows each answer and
  // failRate picks which detail pages fail.
  void StartSite(int entriesPerPage, int latencyMs = 0, double failRate = 0) {
    demo::DemoSiteOptions options;
    options.entriesPerPage = entriesPerPage;
    options.latencyMs = latencyMs;
    options.failRate = failRate;
    options.pagesPerKeyword = 3;
    site_ = std::make_unique<demo::DemoSite>(options);
    ASSERT_TRUE(site_->Start());
  }

  // Every test's config starts from the demo site's base URL, with restrictToFirstProcessor turned
  // off.
  EngineConfig Config() {
    EngineConfig config{site_->BaseUrl()};
    config.restrictToFirstProcessor = false;
    return config;
  }

  std::vector<std::string> Column(ResultColumn column) const {
    std::vector<std::string> cells;
    for (int r = 0; r < table_.RowCount(); ++r)
      cells.push_back(GbkToUtf8(table_.GetCell(r, column)));
    return cells;
  }

  // Counts exact matches, so an empty string counts the rows no worker has finished.
  int RowsWithStatus(const std::string& status) const {
    int count = 0;
    for (const std::string& cell : Column(ResultColumn::Status)) count += cell == status;
    return count;
  }

  std::unique_ptr<demo::DemoSite> site_;
  ResultTable table_;
  TestSettings settings_;
  RecordingView view_;
};

// Two keywords times two pages times four entries give 16 rows, 4 search requests and 16 detail
// requests.
TEST_F(HarvestEngineTest, WholeRunFillsEveryRowAndReportsInOrder) {
  StartSite(4);
  // The trailing line break adds no third keyword (the statuses show 1/2 and 2/2), while an empty
  // line between two keywords does count, as the next test shows.
  settings_.Set("美食\r\n旅游\r\n", "2", "5");
  {
    HarvestEngine engine(table_, settings_, view_, Config());
    engine.Collect();
    engine.WaitIdle();
    EXPECT_EQ(engine.ActiveWorkerCount(), 0);
    // Checked while the engine is still alive. The table checks below run after its destructor.
    EXPECT_EQ(view_.CollectEnabled(), (std::vector<bool>{false, false, true}));
  }
  ASSERT_EQ(table_.RowCount(), 16);
  EXPECT_EQ(RowsWithStatus("采集完成"), 16);
  const auto ids = Column(ResultColumn::Id);
  // Ids are numbered from 1 in row order, with no gaps.
  for (int r = 0; r < 16; ++r) EXPECT_EQ(ids[r], std::to_string(r + 1));
  for (const std::string& qr : Column(ResultColumn::QrImage)) EXPECT_FALSE(qr.empty());
  const std::vector<std::string> expected = {
      "正在采集关键词：美食1/2   第1页", "正在采集关键词：美食1/2   第2页",
      "正在采集关键词：旅游2/2   第1页", "正在采集关键词：旅游2/2   第2页",
      "正在采集详细信息,请稍候...",      "采集完成！共计采集结果：16条",
  };
  EXPECT_EQ(view_.Statuses(), expected);
  // One search request per keyword page, and one detail request per row.
  EXPECT_EQ(site_->SearchRequests(), 4);
  EXPECT_EQ(site_->DetailRequests(), 16);
}

TEST_F(HarvestEngineTest, SettingsDecideKeywordsAndPages) {
  struct Case {
    std::string keywords, pages;
    int searchRequests;
    std::vector<std::string> firstStatuses;
  };
  // Traced through the cases: an empty middle line is a keyword of its own, giving 3 requests; a
  // full-width digit counts as 2 pages; "3页" counts as 3 pages. Text with no digits, a blank, or a
  // negative number gives 0 pages, so no search is sent and the run goes straight to the detail
  // phase.
  const Case cases[] = {
      {"a\r\n\r\nb",
       "1",
       3,
       {"正在采集关键词：a1/3   第1页", "正在采集关键词：2/3   第1页",
        "正在采集关键词：b3/3   第1页"}},
      {"a", "２", 2, {"正在采集关键词：a1/1   第1页", "正在采集关键词：a1/1   第2页"}},
      {"a", "3页", 3, {"正在采集关键词：a1/1   第1页"}},
      {"a", "abc", 0, {"正在采集详细信息,请稍候...", "采集完成！共计采集结果：0条"}},
      {"a", " ", 0, {"正在采集详细信息,请稍候..."}},
      {"a", "-1", 0, {"正在采集详细信息,请稍候..."}},
  };
  // No entries per page, so table_ stays empty even though it is shared by every case. The site
  // counters are reset at the start of each case.
  StartSite(0);
  for (const Case& c : cases) {
    site_->ResetStats();
    // A fresh view for each case, so the statuses compared are only those of that case's run.
    RecordingView view;
    settings_.Set(c.keywords, c.pages, "5");
    {
      HarvestEngine engine(table_, settings_, view, Config());
      engine.Collect();
      engine.WaitIdle();
    }
    EXPECT_EQ(site_->SearchRequests(), c.searchRequests) << c.keywords << "|" << c.pages;
    const auto statuses = view.Statuses();
    ASSERT_GE(statuses.size(), c.firstStatuses.size());
    for (size_t i = 0; i < c.firstStatuses.size(); ++i)
      EXPECT_EQ(statuses[i], c.firstStatuses[i]) << c.keywords << "|" << c.pages;
  }
}

TEST_F(HarvestEngineTest, EmptyBoxesShowTheNoticeAndStartNothing) {
  StartSite(4);
  // An empty keywords box or an empty pages box each give one notice and no status. Across both
  // runs, no search request is made.
  for (const auto& [keywords, pages] : {std::pair{"", "1"}, std::pair{"a", ""}}) {
    RecordingView view;
    settings_.Set(keywords, pages, "5");
    HarvestEngine engine(table_, settings_, view, Config());
    engine.Collect();
    engine.WaitIdle();
    EXPECT_EQ(view.Notices(), std::vector<std::string>{"提示:请保证参数设置正确"});
    EXPECT_TRUE(view.Statuses().empty());
  }
  EXPECT_EQ(site_->SearchRequests(), 0);
}

TEST_F(HarvestEngineTest, CapIsNeverExceeded) {
  // Twelve entries with 20 ms of latency keep detail fetches overlapping. The peak must stay at or
  // under the cap of 5, and reach at least 2 to show that fetches did overlap.
  StartSite(12, 20);
  settings_.Set("cap", "1", "5");
  HarvestEngine engine(table_, settings_, view_, Config());
  engine.Collect();
  engine.WaitIdle();
  EXPECT_EQ(RowsWithStatus("采集完成"), 12);
  EXPECT_LE(site_->PeakConcurrentDetails(), 5);
  EXPECT_GE(site_->PeakConcurrentDetails(), 2);
}

// Detail fetches that begin after the test said so: how many run at once at
// most, and their URLs in the order they began.
class LateFetches {
 public:
  void Begin() { late_ = true; }
  bool IsLate() const { return late_; }
  // The peak is raised on each entry, so three fetches in flight at once take inFlight_ to 1, 2, 3
  // and the peak to 3.
  void Enter(const Text& url) {
    std::lock_guard lock(mutex_);
    order_.push_back(GbkToUtf8(url));
    peak_ = std::max(peak_, ++inFlight_);
  }
  void Leave() {
    std::lock_guard lock(mutex_);
    --inFlight_;
  }
  int Peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
  }
  std::vector<std::string> Order() const {
    std::lock_guard lock(mutex_);
    return order_;
  }

 private:
  // Atomic because the fetch threads read it while the test thread sets it. The other fields are
  // guarded by the mutex.
  std::atomic<bool> late_ = false;
  mutable std::mutex mutex_;
  int inFlight_ = 0;
  int peak_ = 0;
  std::vector<std::string> order_;
};

// Workers that finish while every slot is taken go on with the next rows
// themselves; a cap lowered or raised meanwhile holds from the next row on,
// and the rows still go out in table order.
TEST_F(HarvestEngineTest, ACapChangedMidRunHoldsForTheRowsThatFollow) {
  struct Case {
    std::string before, after;
    int latePeak;
  };
  // For each case, the first cap decides how many workers start and wait at the gate. The second
  // cap is set before the gate opens, and the peak of the fetches that start afterwards must equal
  // it.
  const Case cases[] = {{"4", "1", 1}, {"1", "3", 3}, {"2", "2", 2}};
  StartSite(12, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + " -> " + c.after);
    Gate gate;
    LateFetches late;
    settings_.Set("a", "1", c.before);
    EngineConfig config = Config();
    config.transport.fetchDetailPage = [&gate, &late, inner = config.transport.fetchDetailPage](
                                           const Text& url, const web::CancelToken* cancel) {
      // Fetches that begin before Begin hold at the gate. Because they fill every slot, no other
      // fetch can start until the gate opens.
      if (!late.IsLate()) {
        gate.Pass(nullptr);
        return inner(url, cancel);
      }
      late.Enter(url);
      web::FetchResult result = inner(url, cancel);
      late.Leave();
      return result;
    };
    HarvestEngine engine(table_, settings_, view_, config);
    engine.Collect();
    // One row per slot, so the first cap is also the number of rows taken before the change.
    const int firstRows = std::stoi(c.before);
    gate.AwaitWaiting(firstRows);
    // The new cap is stored before Begin and Open, so every fetch counted as late was dispatched
    // under it.
    settings_.Set("a", "1", c.after);
    late.Begin();
    gate.Open();
    engine.WaitIdle();
    EXPECT_EQ(RowsWithStatus("采集完成"), 12);
    EXPECT_EQ(late.Peak(), c.latePeak);
    // Only with one fetch at a time is the start order checked. It must match the table's URLs
    // after the first rows.
    if (c.latePeak == 1) {
      const auto urls = Column(ResultColumn::Url);
      EXPECT_EQ(late.Order(), std::vector<std::string>(urls.begin() + firstRows, urls.end()));
    }
  }
}

TEST_F(HarvestEngineTest, StopInTheSearchPhaseKeepsRowsAndStartsNoWorker) {
  StartSite(4);
  settings_.Set("a\r\nb\r\nc", "1", "5");
  Gate gate;
  EngineConfig config = Config();
  // Held through a shared_ptr so the counter lives as long as the copy of the lambda kept in the
  // config. fetch_add returns the earlier value, so 1 picks out the second search fetch.
  auto searches = std::make_shared<std::atomic<int>>(0);
  config.transport.fetchSearchPage = [&, inner = config.transport.fetchSearchPage, searches](
                                         const Text& url, const web::CancelToken* cancel) {
    // This gate is never opened, so the held fetch ends only when its cancel token is cancelled.
    // It then returns an empty result instead of fetching.
    if (searches->fetch_add(1) == 1 && !gate.Pass(cancel)) return web::FetchResult{};
    return inner(url, cancel);
  };
  HarvestEngine engine(table_, settings_, view_, config);
  engine.Collect();
  gate.AwaitWaiting(1);
  // Stop arrives while keyword b's page is held. Only keyword a's four rows exist, and keyword c
  // is never searched.
  engine.Stop();
  const auto statusesAtStop = view_.Statuses();
  EXPECT_EQ(table_.RowCount(), 4);
  engine.WaitIdle();
  EXPECT_EQ(table_.RowCount(), 4);
  EXPECT_EQ(view_.Statuses(), statusesAtStop);
  EXPECT_EQ(statusesAtStop.back(), "正在采集关键词：b2/3   第1页");
  // The collect control is enabled again after the stopped run, and no worker was started.
  EXPECT_EQ(view_.CollectEnabled().back(), true);
  EXPECT_EQ(view_.LateWrites(), 0);
  EXPECT_EQ(site_->DetailRequests(), 0);
  EXPECT_EQ(RowsWithStatus(""), 4);
}

// A detail transport that waits at the gate before fetching.
EngineConfig GatedDetails(EngineConfig config, Gate& gate) {
  // Takes the config by value and wraps its detail fetch. The gate gets a null token, so
  // cancellation does not release it; only Open does.
  config.transport.fetchDetailPage = [&gate, inner = config.transport.fetchDetailPage](
                                         const Text& url, const web::CancelToken* cancel) {
    gate.Pass(nullptr);
    return inner(url, cancel);
  };
  return config;
}

TEST_F(HarvestEngineTest, StopEndsARunStartedBesideAnother) {
  StartSite(4);
  settings_.Set("a", "1", "5");
  Gate gate;
  EngineConfig config = Config();
  // Both runs' first search fetches wait here, with a null token, until the test opens the gate
  // after Stop.
  config.transport.fetchSearchPage = [&gate, inner = config.transport.fetchSearchPage](
                                         const Text& url, const web::CancelToken* cancel) {
    gate.Pass(nullptr);
    return inner(url, cancel);
  };
  HarvestEngine engine(table_, settings_, view_, config);
  engine.Collect();
  engine.Collect();  // the command line or a test may; the window's button may not
  // Both runs have reached their search fetch, so one Stop must end both before either adds a row.
  gate.AwaitWaiting(2);
  engine.Stop();
  gate.Open();
  engine.WaitIdle();
  EXPECT_EQ(table_.RowCount(), 0);
  EXPECT_EQ(site_->DetailRequests(), 0);
  EXPECT_EQ(view_.LateWrites(), 0);
}

TEST_F(HarvestEngineTest, StopBetweenTheCapReadAndTheStartStartsNoWorker) {
  StartSite(6);
  BlockingCapSettings settings(3);  // the read before the third row's worker
  settings.Set("a", "1", "20");
  HarvestEngine engine(table_, settings, view_, Config());
  engine.Collect();
  // At this point two workers have started and the dispatcher is held on the third row's cap read.
  settings.AwaitBlocked();
  engine.Stop();
  const int workersAtStop = engine.ActiveWorkerCount();
  const auto statusesAtStop = view_.Statuses();
  settings.Release();
  // Gives the released dispatcher time to start a worker, if it were going to, before checking
  // that the count has not grown.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_LE(engine.ActiveWorkerCount(), workersAtStop);
  engine.WaitIdle();
  EXPECT_EQ(RowsWithStatus("采集完成"), 2);
  EXPECT_EQ(RowsWithStatus(""), 4);
  EXPECT_EQ(site_->DetailRequests(), 2);
  EXPECT_EQ(view_.Statuses(), statusesAtStop);
  EXPECT_EQ(view_.LateWrites(), 0);
}

TEST_F(HarvestEngineTest, ClearDuringTheDispatchStopsIt) {
  StartSite(6);
  settings_.Set("a", "1", "2");
  Gate gate;
  EngineConfig config = GatedDetails(Config(), gate);
  // This wrapper sits outside the gate, so it counts each detail fetch as it begins, including
  // those still held. Two means nothing was dispatched after ClearRows.
  auto workers = std::make_shared<std::atomic<int>>(0);
  config.transport.fetchDetailPage = [workers, inner = config.transport.fetchDetailPage](
                                         const Text& url, const web::CancelToken* cancel) {
    ++*workers;
    return inner(url, cancel);
  };
  HarvestEngine engine(table_, settings_, view_, config);
  engine.Collect();
  // With a cap of 2, both slots are held at the gate when the rows are cleared.
  gate.AwaitWaiting(2);
  table_.ClearRows();
  gate.Open();
  engine.WaitIdle();
  EXPECT_EQ(*workers, 2);
  EXPECT_EQ(view_.Statuses().back(), "采集完成！共计采集结果：0条");
}

TEST_F(HarvestEngineTest, StopInTheDispatchLetsRunningWorkersFinish) {
  StartSite(6);
  settings_.Set("a", "1", "2");
  Gate gate;
  HarvestEngine engine(table_, settings_, view_, GatedDetails(Config(), gate));
  engine.Collect();
  gate.AwaitWaiting(2);
  // Stop while both workers are held. They finish their rows after Open, and the four rows never
  // dispatched stay empty.
  engine.Stop();
  EXPECT_TRUE(engine.StopRequested());
  gate.Open();
  engine.WaitIdle();
  EXPECT_EQ(RowsWithStatus("采集完成"), 2);
  EXPECT_EQ(RowsWithStatus(""), 4);
  // No closing total is shown after Stop. The last status is still the detail-phase message.
  EXPECT_EQ(view_.Statuses().back(), "正在采集详细信息,请稍候...");
  EXPECT_EQ(view_.LateWrites(), 0);
}

TEST_F(HarvestEngineTest, ClearDuringTheDispatchIsNeverWrittenInto) {
  StartSite(6);
  settings_.Set("a", "1", "3");
  Gate gate;
  HarvestEngine engine(table_, settings_, view_, GatedDetails(Config(), gate));
  engine.Collect();
  // All three workers are held when the table is cleared. None of their results may bring rows
  // back.
  gate.AwaitWaiting(3);
  table_.ClearRows();
  gate.Open();
  engine.WaitIdle();
  EXPECT_EQ(table_.RowCount(), 0);
  EXPECT_EQ(view_.Statuses().back(), "采集完成！共计采集结果：0条");
}

// The id in ".../<id>.html" or ".../<id>.gif".
std::string IdOf(const std::string& url) {
  const size_t end = url.rfind('.');
  const size_t start = url.rfind('/', end) + 1;
  return url.substr(start, end - start);
}

TEST_F(HarvestEngineTest, NewRunAfterStopKeepsOldWorkersOutOfItsRows) {
  StartSite(5);
  settings_.Set("old", "1", "5");
  Gate oldGate;
  // Shared and atomic so the test thread can switch the gate off for the new run while old fetch
  // threads read the flag.
  auto firstRun = std::make_shared<std::atomic<bool>>(true);
  EngineConfig config = Config();
  config.transport.fetchDetailPage = [&oldGate, firstRun, inner = config.transport.fetchDetailPage](
                                         const Text& url, const web::CancelToken* cancel) {
    if (*firstRun) oldGate.Pass(nullptr);
    return inner(url, cancel);
  };
  HarvestEngine engine(table_, settings_, view_, config);
  engine.Collect();
  // All five old workers are held at the gate, which fills a cap of 5, before Stop is called.
  oldGate.AwaitWaiting(5);
  engine.Stop();
  *firstRun = false;
  settings_.Set("new", "1", "6");
  engine.Collect();  // the old run's five workers still hold five of six slots
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The old workers still count as active while held, so the new run has at most one free slot of
  // its six.
  EXPECT_GE(engine.ActiveWorkerCount(), 5);
  oldGate.Open();
  engine.WaitIdle();
  ASSERT_EQ(table_.RowCount(), 5);
  EXPECT_EQ(RowsWithStatus("采集完成"), 5);
  const auto urls = Column(ResultColumn::Url);
  const auto qrs = Column(ResultColumn::QrImage);
  for (int r = 0; r < 5; ++r) {
    // A row whose QR cell holds this fixed text has no id to compare. Every other row's QR image
    // must come from its own URL, which shows no old worker wrote into a new row.
    if (qrs[r] == "文章已经删除") continue;
    EXPECT_EQ(IdOf(urls[r]), IdOf(qrs[r])) << r;
  }
  EXPECT_EQ(view_.LateWrites(), 0);
}

// The run's progress and the failures kept beside the table agree with the
// pages that failed: the second search page never arrives, and the site
// answers half its detail pages with 500.
TEST_F(HarvestEngineTest, KeepsWhyPagesFailedAndCountsThem) {
  constexpr double kFailRate = 0.5;
  StartSite(8, 0, kFailRate);
  settings_.Set("a", "2", "5");
  EngineConfig config = Config();
  auto searches = std::make_shared<std::atomic<int>>(0);
  config.transport.fetchSearchPage = [inner = config.transport.fetchSearchPage, searches](
                                         const Text& url, const web::CancelToken* cancel) {
    // An empty body, status 0 and a failure text, the same field order as the FetchResult built in
    // the repeats test.
    if (searches->fetch_add(1) == 1) return web::FetchResult{{}, 0, "connection refused"};
    return inner(url, cancel);
  };
  HarvestEngine engine(table_, settings_, view_, config);
  EXPECT_EQ(engine.Progress().searchPages, 0);
  engine.Collect();
  engine.WaitIdle();

  ASSERT_EQ(table_.RowCount(), 8);
  int failingEntries = 0;
  for (int r = 0; r < 8; ++r) {
    const std::string url = GbkToUtf8(table_.GetCell(r, ResultColumn::Url));
    // The site's own helper decides from each id whether that entry fails, so the expectation
    // follows the ids instead of assuming exactly half. The bounds below check that both kinds
    // occurred.
    const bool failing = demo::IsFailingEntry(std::stoull(IdOf(url)), kFailRate);
    failingEntries += failing;
    EXPECT_EQ(table_.Failure(r), failing ? "HTTP 500" : "") << url;
  }
  EXPECT_GT(failingEntries, 0);
  EXPECT_LT(failingEntries, 8);
  const std::vector<SearchPageFailure> searchFailures = table_.SearchFailures();
  ASSERT_EQ(searchFailures.size(), 1u);
  EXPECT_EQ(searchFailures[0].reason, "connection refused");
  EXPECT_NE(searchFailures[0].url.find("/cse/search?"), std::string::npos);

  const RunProgress::Counts progress = engine.Progress();
  EXPECT_EQ(progress.searchPages, 2);
  EXPECT_EQ(progress.searchPagesFailed, 1);
  // Still true after WaitIdle: the run ended in its dispatch phase.
  EXPECT_TRUE(progress.dispatching);
  EXPECT_EQ(progress.rows, 8);
  EXPECT_EQ(progress.rowsDone, 8);
  EXPECT_EQ(progress.rowsFailed, failingEntries);
}

// Cancelling the transfers ends the running workers' rows at once, as failed,
// and dispatches nothing more.
TEST_F(HarvestEngineTest, CancelTransfersEndsRunningRowsAsCancelled) {
  StartSite(6);
  settings_.Set("a", "1", "2");
  Gate gate;  // never opened: only the cancellation lets the fetches go on
  EngineConfig config = Config();
  config.transport.fetchDetailPage = [&gate, inner = config.transport.fetchDetailPage](
                                         const Text& url, const web::CancelToken* cancel) {
    // The gate is never opened, so Pass returns only after CancelTransfers. The inner fetch is
    // then called with the cancelled token, and the site receives no detail request.
    gate.Pass(cancel);
    return inner(url, cancel);
  };
  HarvestEngine engine(table_, settings_, view_, config);
  engine.Collect();
  gate.AwaitWaiting(2);
  engine.CancelTransfers();
  engine.WaitIdle();

  EXPECT_EQ(RowsWithStatus("采集完成"), 2);
  EXPECT_EQ(RowsWithStatus(""), 4);
  EXPECT_EQ(table_.Failure(0), "cancelled");
  EXPECT_EQ(table_.Failure(1), "cancelled");
  // Both rows are marked done with the failure "cancelled", although no detail request reached the
  // site.
  EXPECT_EQ(site_->DetailRequests(), 0);
  const RunProgress::Counts progress = engine.Progress();
  EXPECT_EQ(progress.rows, 6);
  EXPECT_EQ(progress.rowsDone, 2);
  EXPECT_EQ(progress.rowsFailed, 2);
}

TEST_F(HarvestEngineTest, StopBeforeAnyRunChangesNothing) {
  StartSite(2);
  settings_.Set("a", "1", "5");
  HarvestEngine engine(table_, settings_, view_, Config());
  // A Stop with no run only sets the flag. The next Collect clears it and runs normally.
  engine.Stop();
  EXPECT_TRUE(engine.StopRequested());
  engine.Collect();
  EXPECT_FALSE(engine.StopRequested());
  engine.WaitIdle();
  EXPECT_EQ(RowsWithStatus("采集完成"), 2);
}

TEST_F(HarvestEngineTest, DestroyingTheEngineMidRunAbortsEverything) {
  // Twenty entries at 200 ms each, two keywords and three pages, so the run is far from over when
  // the engine is destroyed 100 ms in.
  StartSite(20, 200);
  settings_.Set("a\r\nb", "3", "20");
  {
    HarvestEngine engine(table_, settings_, view_, Config());
    engine.Collect();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(view_.LateWrites(), 0);
}

// An entry listed again, on the same page or under another keyword, is left
// out when repeats are dropped: its detail page is fetched once, the Ids run
// on without gaps, and the progress counts what was left out.
TEST_F(HarvestEngineTest, DropRepeatedUrlsKeepsEachEntryOnce) {
  // Entry 1 is listed twice under a, and entry 2 under both a and b. Dropping repeats therefore
  // leaves three rows and counts two dropped.
  const std::map<std::string, std::vector<std::string>> listings = {
      {"a", {"http://h/1.html", "http://h/2.html", "http://h/1.html"}},
      {"b", {"http://h/2.html", "http://h/3.html"}},
  };
  struct Case {
    bool drop;
    std::vector<std::string> urls;
    int dropped;
  };
  const Case cases[] = {
      {false,
       {"http://h/1.html", "http://h/2.html", "http://h/1.html", "http://h/2.html",
        "http://h/3.html"},
       0},
      {true, {"http://h/1.html", "http://h/2.html", "http://h/3.html"}, 2},
  };
  for (const Case& c : cases) {
    settings_.Set("a\r\nb", "1", "5");
    std::mutex mutex;
    std::map<std::string, int> detailFetches;
    EngineConfig config{"http://h"};
    config.restrictToFirstProcessor = false;
    config.dropRepeatedUrls = c.drop;
    // Captures by reference: listings, mutex and detailFetches are declared before the engine, so
    // the engine is destroyed first and no fetch outlives them.
    config.transport.fetchSearchPage = [&](const Text& url, const web::CancelToken*) {
      // The keyword is read from the query string, so only the listing for a or for b is ever
      // served.
      const std::string keyword = url.find("q=a&") != std::string::npos ? "a" : "b";
      const std::string page = testing::SearchPageListing(listings.at(keyword));
      return web::FetchResult{Bytes(page.begin(), page.end()), 200, ""};
    };
    config.transport.fetchDetailPage = [&](const Text& url, const web::CancelToken*) {
      std::lock_guard lock(mutex);
      ++detailFetches[url];
      // Every detail answer is empty. Only the URL column, the Ids and the fetch counts are
      // checked.
      return web::FetchResult{};
    };
    // The same table_ is reused for both cases.
    HarvestEngine engine(table_, settings_, view_, config);
    engine.Collect();
    engine.WaitIdle();

    EXPECT_EQ(Column(ResultColumn::Url), c.urls) << c.drop;
    const std::vector<std::string> ids = Column(ResultColumn::Id);
    for (std::size_t r = 0; r < ids.size(); ++r) EXPECT_EQ(ids[r], std::to_string(r + 1));
    std::map<std::string, int> expectedFetches;
    for (const std::string& url : c.urls) ++expectedFetches[url];
    EXPECT_EQ(detailFetches, expectedFetches) << c.drop;
    EXPECT_EQ(engine.Progress().rowsDropped, c.dropped) << c.drop;
  }
}

// Keeps what a run reports, from whichever thread reports it.
class RecordingJournal : public RunJournal {
 public:
  // Called from whichever thread reports, so both records are kept under one mutex.
  void SearchPageDone(SearchPageRecord page) override {
    std::lock_guard lock(mutex_);
    pages_.push_back(std::move(page));
  }
  // Keyed by row index: a second report for the same index replaces the first.
  void RowDone(int index, RowSnapshot row) override {
    std::lock_guard lock(mutex_);
    rowsDone_[index] = {row->cells, row->failure};
  }
  std::vector<SearchPageRecord> Pages() const {
    std::lock_guard lock(mutex_);
    return pages_;
  }
  std::map<int, std::pair<Row, std::string>> RowsDone() const {
    std::lock_guard lock(mutex_);
    return rowsDone_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<SearchPageRecord> pages_;
  std::map<int, std::pair<Row, std::string>> rowsDone_;
};

std::vector<Row> RowsOf(const ResultTable& table) {
  std::vector<Row> rows;
  for (int r = 0; r < table.RowCount(); ++r) {
    Row row;
    // Columns are taken by their integer index from 0 to kColumnCount - 1.
    for (int c = 0; c < kColumnCount; ++c) row[c] = table.GetCell(r, static_cast<ResultColumn>(c));
    rows.push_back(row);
  }
  return rows;
}

// The journal hears of every page in search order and of every row done;
// a run handed what it reported continues it: the pages and rows it has are
// not fetched again, and the table ends as the whole run's did.
TEST_F(HarvestEngineTest, AJournalHearsEverythingAndARunSoFarIsContinued) {
  StartSite(4);
  settings_.Set("a\r\nb", "2", "3");
  // One whole run into `table` with `config` and a journal of its own.
  const auto runJournaled = [this](ResultTable& table, EngineConfig config) {
    auto journal = std::make_shared<RecordingJournal>();
    config.journal = journal;
    HarvestEngine engine(table, settings_, view_, config);
    engine.Collect();
    engine.WaitIdle();
    return std::pair{journal, engine.Progress()};
  };
  const auto journal = runJournaled(table_, Config()).first;
  const std::vector<Row> whole = RowsOf(table_);
  ASSERT_EQ(whole.size(), 16u);
  const std::vector<SearchPageRecord> pages = journal->Pages();
  ASSERT_EQ(pages.size(), 4u);
  for (int p = 0; p < 4; ++p) {
    // Pages arrive in search order, two per keyword. For example p = 3 is keyword 2, page 2, with
    // its first row at 12.
    EXPECT_EQ(pages[p].keywordNumber, 1 + p / 2);
    EXPECT_EQ(pages[p].pageNumber, 1 + p % 2);
    EXPECT_EQ(pages[p].firstRow, 4 * p);
    ASSERT_EQ(pages[p].rows.size(), 4u);
    EXPECT_EQ(pages[p].rows[0][static_cast<int>(ResultColumn::Url)],
              whole[4 * p][static_cast<int>(ResultColumn::Url)]);
  }
  const auto done = journal->RowsDone();
  ASSERT_EQ(done.size(), 16u);
  for (const auto& [index, row] : done) EXPECT_EQ(row.first, whole[index]) << index;

  // Continued after its first three pages, with every other row of them done.
  auto soFar = std::make_shared<RunSoFar>();
  for (int p = 0; p < 3; ++p) {
    SearchPageRecord page = pages[p];
    for (int i = 0; i < 4; ++i) {
      const int index = 4 * p + i;
      // Rows 0, 2, 4, 6, 8 and 10 are done, six of the first twelve. A done row's cells replace
      // the listing row in the page record; the others keep the cells recorded when the page was
      // searched.
      const bool rowDone = index % 2 == 0;
      if (rowDone) page.rows[i] = whole[index];
      soFar->rowDone.push_back(rowDone);
      // One empty failure for each row, so rowFailures stays parallel to rowDone.
      soFar->rowFailures.emplace_back();
    }
    soFar->pages.push_back(page);
  }
  ResultTable continued;
  site_->ResetStats();
  EngineConfig continuing = Config();
  continuing.resume = soFar;
  // The continued run starts on an empty table and has to rebuild every row from the record.
  const auto [laterJournal, laterProgress] = runJournaled(continued, continuing);
  EXPECT_EQ(laterProgress.searchPages, 4);
  EXPECT_EQ(laterProgress.rowsDone, 16);
  EXPECT_EQ(RowsOf(continued), whole);
  // Only the fourth page is searched again, and its journal record starts at row 12.
  EXPECT_EQ(site_->SearchRequests(), 1);
  // Six undone rows from the first three pages plus the fourth page's four rows make 10 detail
  // fetches.
  EXPECT_EQ(site_->DetailRequests(), 10);
  ASSERT_EQ(laterJournal->Pages().size(), 1u);
  EXPECT_EQ(laterJournal->Pages()[0].firstRow, 12);
  EXPECT_EQ(laterJournal->RowsDone().size(), 10u);

  // Urls seen before are left out, and counted.
  const auto urls = std::make_shared<std::unordered_set<Text>>();
  // Row 1 is on page 0 and row 6 is on page 1, so each of those pages skips one. That leaves 14
  // rows, numbered 1 to 14, and page 1 starts at row 3.
  urls->insert(whole[1][static_cast<int>(ResultColumn::Url)]);
  urls->insert(whole[6][static_cast<int>(ResultColumn::Url)]);
  ResultTable fresh;
  EngineConfig skipping = Config();
  skipping.seenUrls = urls;
  const auto [skipJournal, skipProgress] = runJournaled(fresh, skipping);
  EXPECT_EQ(skipProgress.rowsSkipped, 2);
  ASSERT_EQ(fresh.RowCount(), 14);
  EXPECT_EQ(GbkToUtf8(fresh.GetCell(13, ResultColumn::Id)), "14");
  EXPECT_EQ(skipJournal->Pages()[0].skipped, 1);
  EXPECT_EQ(skipJournal->Pages()[1].skipped, 1);
  EXPECT_EQ(skipJournal->Pages()[1].firstRow, 3);
}

TEST(WaitDuration, Units) {
  struct Case {
    int amount, unit;
    long long millis;
  };
  // Units 0 to 3 multiply the amount by 1, 1000, 60000 and 3600000. A negative amount or unit
  // gives 0. 2^30 hours is about 3.9e15 milliseconds, which fits in a long long.
  const Case cases[] = {
      {500, 0, 500}, {2, 1, 2000}, {1, 2, 60000}, {1, 3, 3600000},
      {3, 7, 21},    {-5, 0, 0},   {5, -1, 0},    {1 << 30, 3, (1LL << 30) * 3600000}};
  for (const Case& c : cases)
    EXPECT_EQ(WaitDuration(c.amount, c.unit).count(), c.millis) << c.amount << "," << c.unit;
}

}  // namespace
}  // namespace zv::harvest
