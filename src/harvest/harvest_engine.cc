#include "harvest/harvest_engine.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "harvest/detail_worker.h"
#include "harvest/page_memory.h"
#include "harvest/processor_affinity.h"
#include "harvest/thread_priority.h"
#include "harvest/wait_pumping.h"
#include "harvest/worker_pool.h"
#include "text/codepage.h"
#include "text/mutex.h"
#include "text/pump.h"
#include "text/regex_matcher.h"
#include "web/com_http_fetch.h"
#include "web/inet_http_fetch.h"

namespace zv::harvest {

namespace {

// How often the dispatcher re-reads the worker cap while every slot is taken.
constexpr int kCapPollMs = 500;

web::FetchResult FetchWith(web::FetchResult (*fetch)(const Text&, web::FetchOptions&),
                           const Text& url, const web::CancelToken* cancel) {
  web::FetchOptions options;
  options.cancel = cancel;
  return fetch(url, options);
}

Text PageStatusText(const Text& keyword, int keywordNumber, int keywordCount, int pageNumber) {
  static const Text prefix = text::Gbk("正在采集关键词：");
  static const Text page = text::Gbk("   第");
  static const Text suffix = text::Gbk("页");
  return prefix + keyword + std::to_string(keywordNumber) + "/" + std::to_string(keywordCount) +
         page + std::to_string(pageNumber) + suffix;
}

Text DetailPhaseText() {
  static const Text value = text::Gbk("正在采集详细信息,请稍候...");
  return value;
}

Text CompletionText(int rows) {
  static const Text prefix = text::Gbk("采集完成！共计采集结果：");
  static const Text suffix = text::Gbk("条");
  return prefix + std::to_string(rows) + suffix;
}

}  // namespace

Transport DefaultTransport() {
  return {
      [](const Text& url, const web::CancelToken* cancel) {
        return FetchWith(&web::ComHttpFetchResult, url, cancel);
      },
      [](const Text& url, const web::CancelToken* cancel) {
        return FetchWith(&web::InetHttpFetchResult, url, cancel);
      },
  };
}

// The process-wide run state and everything the engine's threads share. Each
// thread holds a reference, so the state outlives the last of them.
struct HarvestEngine::Shared {
  Shared(ResultTable& table, RunSettings& settings, RunView& view, EngineConfig config)
      : table(table), settings(settings), view(view), config(std::move(config)) {}

  ResultTable& table;
  RunSettings& settings;
  RunView& view;
  const EngineConfig config;

  // Writes of the commands themselves (Collect's own disabling, Stop's
  // enabling) carry this token; it is never revoked.
  const RunTokenPtr commandToken = std::make_shared<RunToken>();
  // Cancels every transfer, workers' included, when the engine goes away.
  web::CancelToken shutdown;

  std::atomic<int> StopRequested{0};
  std::atomic<int> ActiveWorkerCount{0};

  // The runs started and perhaps still going: a Collect during a run starts a
  // second one beside it, and Stop ends them all. Used by Collect and Stop
  // only, on the front end's thread.
  std::vector<std::weak_ptr<RunToken>> runs;

  Mutex mutex;
  // Notified when a worker finishes and on Stop.
  CondVar changed;

  // Runs the collection runs and the detail workers, below the main thread's
  // priority. Last, so it closes before anything else of the state goes.
  WorkerPool threads{&RunCallingThreadBelowMainThread};

  // Wakes the dispatcher after a change of what its wait tests. Passing the
  // lock once orders the change before any test still in progress, so the
  // wake cannot be lost; notifying after it spares the dispatcher waiting for
  // the lock on waking.
  void Notify() {
    { MutexLock lock(mutex); }
    changed.NotifyAll();
  }
};

namespace {

using SharedPtr = std::shared_ptr<HarvestEngine::Shared>;

}  // namespace

HarvestEngine::HarvestEngine(ResultTable& table, RunSettings& settings, RunView& view,
                             EngineConfig config)
    : shared_(std::make_shared<Shared>(table, settings, view, std::move(config))) {}

HarvestEngine::~HarvestEngine() {
  CancelTransfers();
  shared_->threads.Close();
}

bool HarvestEngine::StopRequested() const { return shared_->StopRequested.load() == 1; }

int HarvestEngine::ActiveWorkerCount() const { return shared_->ActiveWorkerCount.load(); }

void HarvestEngine::WaitIdle() { shared_->threads.WaitIdle(); }

bool HarvestEngine::WaitIdleFor(std::chrono::milliseconds timeout) {
  return shared_->threads.WaitIdleFor(timeout);
}

RunProgress::Counts HarvestEngine::Progress() const { return lastRunProgress_->Snapshot(); }

void HarvestEngine::Stop() {
  // Waits for a visible step of the run in progress (a row appended, a worker
  // started), so none of them lands after this returns.
  for (const std::weak_ptr<RunToken>& run : shared_->runs) {
    if (const RunTokenPtr token = run.lock()) token->Revoke();
  }
  shared_->runs.clear();
  shared_->StopRequested.store(1);
  shared_->Notify();
  shared_->view.SetCollectEnabled(shared_->commandToken, true);
}

void HarvestEngine::CancelTransfers() {
  Stop();
  shared_->shutdown.Cancel();
}

namespace {

// Tells the journal that the detail page of `row` is done, with the row as
// it is now.
void JournalRowDone(const HarvestEngine::Shared& shared, RowRef row) {
  if (RowSnapshot state = shared.table.Snapshot(row))
    shared.config.journal->RowDone(row.index, std::move(state));
}

// The selected thread count; a cap below 1 counts as 1, so the dispatch
// always moves on.
int WorkerCap(const RunSettings& settings) {
  return std::max(1, text::IntegerValue(settings.WorkerCapText()));
}

// The detail phase of one run: its rows go to workers in table order, each
// once, at most the worker cap at once over all runs. The collection thread
// dispatches, starting a worker whenever a slot is free. A worker that
// finishes its row while the dispatcher waits for a slot takes the next row
// itself and keeps its slot, rather than giving the slot back and waking the
// dispatcher to start a worker for that row: the same rows start in the same
// order under the same cap (read anew for that test), and it spares a
// thread hand-over per row. A row is handed out only inside the run's token,
// so after Stop no worker starts and none goes on to another row.
class RowHandOut : public std::enable_shared_from_this<RowHandOut> {
 public:
  RowHandOut(SharedPtr shared, RunTokenPtr token, RunProgressPtr progress, std::uint64_t epoch,
             int total, int replayedRows)
      : shared_(std::move(shared)),
        token_(std::move(token)),
        progress_(std::move(progress)),
        epoch_(epoch),
        total_(total),
        replayedRows_(replayedRows) {}

  // The collection thread's part; returns once every row is handed out, the
  // table was cleared, or the run was stopped.
  void Dispatch() {
    if (!ShowRowsDoneBefore()) return;
    {
      MutexLock lock(shared_->mutex);
      SkipRowsDoneBefore();
    }
    for (;;) {
      text::PumpPendingMessages();
      if (!WaitForFreeSlot()) return;
      std::optional<RowRef> row;
      // Inside the token, so a Stop either comes first (no worker) or waits
      // until the worker is counted and started.
      if (!Show([&] {
            {
              MutexLock lock(shared_->mutex);
              row = HandOutNext();
              if (row) shared_->ActiveWorkerCount.fetch_add(1);
            }
            if (row) StartWorker(*row);
          }))
        return;
      if (!row) return;
    }
  }

 private:
  template <class Body>
  bool Show(Body&& body) {
    return token_->WhileLive(std::forward<Body>(body));
  }

  bool Stopped() const { return shared_->StopRequested.load() == 1 || !token_->IsLive(); }

  // False when Stop came while waiting or no row is left. The cap is read
  // before the engine's mutex is taken: a settings port may take its time,
  // and Stop must never wait for it.
  bool WaitForFreeSlot() {
    for (;;) {
      if (Stopped()) return false;
      const int cap = WorkerCap(shared_->settings);
      MutexLock lock(shared_->mutex);
      if (ended_) return false;
      if (shared_->ActiveWorkerCount.load() < cap) return true;
      dispatcherWaits_ = true;
      WaitPumping(shared_->mutex, shared_->changed, kCapPollMs, 0, [&]() REQUIRES(shared_->mutex) {
        return Stopped() || ended_ || !dispatcherWaits_ || shared_->ActiveWorkerCount.load() < cap;
      });
      dispatcherWaits_ = false;
    }
  }

  // A pool thread takes the row at once and then every row it takes over;
  // if none can be made, the row keeps its empty Status and the count goes
  // back.
  void StartWorker(RowRef row) {
    const bool started = shared_->threads.Start([rows = shared_from_this(), row] {
      RowRef next = row;
      do {
        rows->RunRow(next);
      } while (rows->TakeOver(next));
      rows->shared_->ActiveWorkerCount.fetch_sub(1);
      rows->shared_->Notify();
    });
    if (!started) shared_->ActiveWorkerCount.fetch_sub(1);
  }

  void RunRow(RowRef row) {
    HarvestEngine::Shared& shared = *shared_;
    const bool arrived = DetailWorker(
        shared.table, row,
        [&shared](const Text& url) {
          return shared.config.transport.fetchDetailPage(url, &shared.shutdown);
        },
        shared.config.profile);
    progress_->RowDone(!arrived);
    // A row whose transfer may have been cancelled is left to be fetched again.
    if (shared.config.journal && !shared.shutdown.IsCancelled()) JournalRowDone(shared, row);
  }

  // A worker's test after its row: while the dispatcher waits for a slot and
  // the cap still holds this worker's, it takes the next row into `row`.
  // False when it gives its slot back instead.
  bool TakeOver(RowRef& row) {
    {
      MutexLock lock(shared_->mutex);
      if (!dispatcherWaits_) return false;
    }
    if (Stopped()) return false;
    const int cap = WorkerCap(shared_->settings);
    std::optional<RowRef> next;
    bool wakeDispatcher = false;
    Show([&] {
      MutexLock lock(shared_->mutex);
      const int active = shared_->ActiveWorkerCount.load();
      if (!dispatcherWaits_ || active > cap) return;
      next = HandOutNext();
      // The dispatcher shows the run complete as soon as the last row is
      // out, and reads the cap again at once when it was raised.
      wakeDispatcher = ended_ || active < cap;
      if (wakeDispatcher) dispatcherWaits_ = false;
    });
    if (wakeDispatcher) shared_->Notify();
    if (!next) return false;
    row = *next;
    return true;
  }

  // The next row that needs a worker, skipping the ones done before; none
  // once every row is out or the table was cleared (its rows are gone).
  std::optional<RowRef> HandOutNext() REQUIRES(shared_->mutex) {
    if (ended_ || Stopped() || shared_->table.Epoch() != epoch_) {
      ended_ = true;
      return std::nullopt;
    }
    const RowRef row{epoch_, next_++};
    SkipRowsDoneBefore();
    return row;
  }

  // The rows whose detail page was done in a continued run count as done
  // now, failed as they were. Each is shown inside the token on its own and
  // outside the engine's mutex, so a Stop waits for one row at most. False
  // once the run was stopped.
  bool ShowRowsDoneBefore() {
    for (int index = 0; index < replayedRows_; ++index) {
      if (Stopped()) return false;
      if (!DoneBefore(index)) continue;
      const std::string& failure = shared_->config.resume->rowFailures[index];
      if (!Show([&] {
            shared_->table.SetFailure({epoch_, index}, failure);
            progress_->RowDone(!failure.empty());
          }))
        return false;
    }
    return true;
  }

  // Moves past the rows that come next and were done in a continued run.
  void SkipRowsDoneBefore() REQUIRES(shared_->mutex) {
    while (next_ < total_ && DoneBefore(next_)) ++next_;
    if (next_ >= total_) ended_ = true;
  }

  bool DoneBefore(int index) const {
    if (index >= replayedRows_) return false;
    const RunSoFar& resume = *shared_->config.resume;
    return index < static_cast<int>(resume.rowDone.size()) && resume.rowDone[index];
  }

  const SharedPtr shared_;
  const RunTokenPtr token_;
  const RunProgressPtr progress_;
  const std::uint64_t epoch_;
  const int total_;
  const int replayedRows_;                         // rows taken from a continued run
  int next_ GUARDED_BY(shared_->mutex) = 0;        // the row handed out next
  bool ended_ GUARDED_BY(shared_->mutex) = false;  // no row is left to hand out
  bool dispatcherWaits_ GUARDED_BY(shared_->mutex) = false;
};

// One harvest run, the work of its collection thread. Every visible effect
// goes through the run's token, so nothing of it shows once Stop revoked it.
class CollectionRun {
 public:
  CollectionRun(SharedPtr shared, RunTokenPtr token, RunProgressPtr progress)
      : shared_(std::move(shared)), token_(std::move(token)), progress_(std::move(progress)) {}

  void HarvestRun() {
    if (!Show([&] {
          shared_->table.ClearRows();
          shared_->view.SetCollectEnabled(token_, false);
        }))
      return;
    if (!SearchPhase()) return;
    if (!Show([&] { shared_->view.ShowStatus(token_, DetailPhaseText()); })) return;
    DispatchDetails();
    Show([&] {
      shared_->view.ShowStatus(token_, CompletionText(shared_->table.RowCount()));
      shared_->view.SetCollectEnabled(token_, true);
    });
  }

 private:
  template <class Body>
  bool Show(Body&& body) {
    return token_->WhileLive(std::forward<Body>(body));
  }
  bool Live() const { return token_->IsLive(); }

  // Every keyword, every page; false when the run was stopped.
  bool SearchPhase() {
    const std::vector<Text> keywords = text::Split(shared_->settings.KeywordsText(), "\r\n");
    const int keywordCount = static_cast<int>(keywords.size());
    for (int i = 1; i <= keywordCount; ++i) {
      text::PumpPendingMessages();
      if (!Live()) return false;
      const int pages = text::IntegerValue(shared_->settings.PagesText());
      for (int j = 1; j <= pages; ++j) {
        text::PumpPendingMessages();
        const Text& keyword = keywords[i - 1];
        if (!Show([&] {
              shared_->view.ShowStatus(token_, PageStatusText(keyword, i, keywordCount, j));
            }))
          return false;
        if (const SearchPageRecord* stored = StoredPage(i, j)) {
          if (!ReplayPage(*stored)) return false;
        } else if (!HarvestPage(keyword, i, j)) {
          return false;
        }
      }
    }
    return true;
  }

  // The page of a continued run that comes next in search order, while the
  // pages so far were all taken from it; null when it must be fetched.
  const SearchPageRecord* StoredPage(int keywordNumber, int pageNumber) {
    const RunSoFarPtr& resume = shared_->config.resume;
    if (!replaying_ || !resume || replayedPages_ >= resume->pages.size()) {
      replaying_ = false;
      return nullptr;
    }
    const SearchPageRecord& page = resume->pages[replayedPages_];
    replaying_ = page.keywordNumber == keywordNumber && page.pageNumber == pageNumber;
    if (!replaying_) return nullptr;
    ++replayedPages_;
    return &page;
  }

  // Appends a stored page's rows as they were kept, as if it had just been
  // harvested; false when the run was stopped.
  bool ReplayPage(const SearchPageRecord& page) {
    progress_->SearchPageAnswered(!page.failure.empty());
    progress_->RowDropped(page.dropped);
    progress_->RowSkipped(page.skipped);
    return Show([&] {
      if (!page.failure.empty()) shared_->table.AddSearchFailure({page.url, page.failure});
      for (const Row& row : page.rows) {
        if (shared_->config.dropRepeatedUrls)
          listedUrls_.insert(row[static_cast<int>(ResultColumn::Url)]);
        shared_->table.AppendRow([&row](int, Row& cells) { cells = row; });
        ++replayedRows_;
      }
    });
  }

  bool HarvestPage(const Text& keyword, int keywordNumber, int pageNumber) {
    const Text url = BuildSearchUrl(shared_->config.site, keyword, pageNumber,
                                    shared_->settings.Filter(), shared_->config.profile);
    const web::FetchResult fetched =
        shared_->config.transport.fetchSearchPage(url, &token_->Cancel());
    if (!Live()) return false;
    progress_->SearchPageAnswered(fetched.Failed());
    if (fetched.Failed()) {
      Show([&] { shared_->table.AddSearchFailure({url, fetched.failure}); });
    }
    SearchPageRecord record;
    record.keywordNumber = keywordNumber;
    record.pageNumber = pageNumber;
    record.url = url;
    record.failure = fetched.failure;
    record.firstRow = shared_->table.RowCount();
    HarvestSearchPage(
        PageSubject(fetched.body), titleMatcher_, sourceMatcher_,
        [&](const auto& fill) {
          switch (LeaveOut(fill)) {
            case LeftOut::Seen:
              progress_->RowSkipped();
              ++record.skipped;
              return Live();
            case LeftOut::Repeat:
              progress_->RowDropped();
              ++record.dropped;
              return Live();
            case LeftOut::No:
              break;
          }
          return Show([&] { Append(fill, record); });
        },
        shared_->config.profile);
    if (!Live()) return false;
    if (shared_->config.journal) shared_->config.journal->SearchPageDone(std::move(record));
    return true;
  }

  // Appends the row `fill` makes, kept in `record` too when a journal wants it.
  void Append(const std::function<void(int, Row&)>& fill, SearchPageRecord& record) {
    if (!shared_->config.journal) {
      shared_->table.AppendRow(fill);
      return;
    }
    shared_->table.AppendRow([&](int index, Row& cells) {
      fill(index, cells);
      record.rows.push_back(cells);
    });
  }

  enum class LeftOut { No, Seen, Repeat };

  // Whether the entry `fill` makes is left out: its Url was kept by an
  // earlier run, or (with repeats dropped) listed before in this one, which
  // is then remembered.
  LeftOut LeaveOut(const std::function<void(int, Row&)>& fill) {
    const SeenUrls& seen = shared_->config.seenUrls;
    if (!seen && !shared_->config.dropRepeatedUrls) return LeftOut::No;
    Row probe;
    fill(0, probe);
    const Text& url = probe[static_cast<int>(ResultColumn::Url)];
    if (seen && seen->contains(url)) return LeftOut::Seen;
    if (shared_->config.dropRepeatedUrls && !listedUrls_.insert(url).second) return LeftOut::Repeat;
    return LeftOut::No;
  }

  void DispatchDetails() {
    // The epoch first: a clearing in between leaves every ref pointing at
    // rows that are gone, so their writes change nothing.
    const std::uint64_t epoch = shared_->table.Epoch();
    const int total = shared_->table.RowCount();
    progress_->DispatchBegins(total);
    const auto rows =
        std::make_shared<RowHandOut>(shared_, token_, progress_, epoch, total, replayedRows_);
    rows->Dispatch();
  }

  SharedPtr shared_;
  RunTokenPtr token_;
  RunProgressPtr progress_;
  text::RegexMatcher titleMatcher_;
  text::RegexMatcher sourceMatcher_;
  std::unordered_set<Text> listedUrls_;  // with dropRepeatedUrls: every Url appended so far
  // Continuing a run: whether every page so far was taken from it, how many
  // pages and rows were.
  bool replaying_ = true;
  std::size_t replayedPages_ = 0;
  int replayedRows_ = 0;
};

}  // namespace

void HarvestEngine::Collect() {
  static const Text notice = text::Gbk("请保证参数设置正确");
  static const Text title = text::Gbk("提示");
  if (shared_->settings.KeywordsText().empty() || shared_->settings.PagesText().empty()) {
    shared_->view.ShowNotice(notice, title);
    return;
  }
  if (shared_->config.restrictToFirstProcessor) RestrictToFirstProcessor();
  KeepPageMemoryForReuse();
  shared_->StopRequested.store(0);

  auto token = std::make_shared<RunToken>();
  lastRunProgress_ = std::make_shared<RunProgress>();
  std::erase_if(shared_->runs, [](const std::weak_ptr<RunToken>& run) { return run.expired(); });
  shared_->runs.push_back(token);
  // Disabled here already, so a quick second click cannot start a second run.
  shared_->view.SetCollectEnabled(shared_->commandToken, false);
  const bool started =
      shared_->threads.Start([shared = shared_, token, progress = lastRunProgress_] {
        CollectionRun run(shared, token, progress);
        run.HarvestRun();
      });
  if (started) return;
  shared_->runs.pop_back();
  shared_->view.SetCollectEnabled(shared_->commandToken, true);
}

}  // namespace zv::harvest
