// HarvestEngine: the run control (Collect, Stop) and the process-wide run
// state (the runs started, StopRequested, ActiveWorkerCount).
//
// Thread rule: Collect and Stop are called on the front end's thread (the
// window thread). Neither waits for a fetch or a settings read; Stop waits at
// most for the one visible step of the run that is under way (a row appended,
// a worker started). The collection thread runs HarvestRun; detail workers
// run a row each, at most the worker cap at once, and a worker that finishes
// while every slot is taken goes on with the next row. Both run on long-lived
// threads below the main thread's priority, so the window wins the processor.
// Destroying the engine stops everything and waits for its threads.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "harvest/result_table.h"
#include "harvest/run_journal.h"
#include "harvest/run_ports.h"
#include "harvest/run_progress.h"
#include "harvest/site_profile.h"
#include "web/cancel_token.h"
#include "web/fetch_result.h"

namespace zv::harvest {

// Fetches one page (GET, every option left out): the body, empty when nothing
// came, and why the page failed. `cancel` aborts it from another thread.
using PageFetch = std::function<web::FetchResult(const Text& url, const web::CancelToken* cancel)>;

// How pages are fetched; tests put faults in here.
struct Transport {
  PageFetch fetchSearchPage;
  PageFetch fetchDetailPage;
};
// ComHttpFetch for search pages and InetHttpFetch for detail pages.
Transport DefaultTransport();

struct EngineConfig {
  std::string site;  // scheme, host and port of the directory site
  Transport transport = DefaultTransport();
  bool restrictToFirstProcessor = true;
  // What the site's pages look like; every run and all its threads share
  // this one copy, read-only.
  SiteProfile profile = DefaultSiteProfile();
  // Leaves out every entry whose Url an earlier row of the same run has, so
  // each detail page is fetched once and the Ids run on without gaps.
  bool dropRepeatedUrls = false;
  // Leaves out every entry whose Url is in this set (kept by earlier runs),
  // counted as skipped; none when null.
  SeenUrls seenUrls = nullptr;
  // Told what each run does as it does it; none when null.
  std::shared_ptr<RunJournal> journal = nullptr;
  // Continues this run instead of starting afresh: its pages are taken from
  // it rather than fetched, its rows done get no worker; when null, none.
  RunSoFarPtr resume = nullptr;
};

class HarvestEngine {
 public:
  HarvestEngine(ResultTable& table, RunSettings& settings, RunView& view, EngineConfig config);
  ~HarvestEngine();
  HarvestEngine(const HarvestEngine&) = delete;
  HarvestEngine& operator=(const HarvestEngine&) = delete;

  // The Collect command: checks the settings, then starts a run.
  void Collect();
  // The Stop command: nothing of the running runs becomes visible after it
  // returns; workers already started finish their rows.
  void Stop();
  // Stop, and cancel every transfer in flight and every later one, the
  // workers' included: their rows end at once, failed as "cancelled". For a
  // front end on its way out; there is no undoing it.
  void CancelTransfers();

  // How far the run started last has come (all zero before the first).
  // Front end's thread only, like Collect.
  RunProgress::Counts Progress() const;

  bool StopRequested() const;
  // Detail workers started and not yet finished, over all runs.
  int ActiveWorkerCount() const;
  // Blocks until no collection thread and no worker is running. Not for the
  // window thread.
  void WaitIdle();
  // The same, for at most `timeout`; true when idle.
  bool WaitIdleFor(std::chrono::milliseconds timeout);

  // The run state the engine's threads share; defined in the implementation.
  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  RunProgressPtr lastRunProgress_ = std::make_shared<RunProgress>();  // front end's thread
};

}  // namespace zv::harvest
