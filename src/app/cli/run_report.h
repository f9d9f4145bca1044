// What zorvane-harvest tells about a run besides its status texts: a progress
// line for the detail phase, one line per failed page, and the closing
// summary. Texts are UTF-8.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/qr_download.h"
#include "harvest/result_table.h"
#include "harvest/run_progress.h"

namespace zv::app::cli {

// "summary: R rows, D detail pages fetched, F failed", then ", S search pages
// failed" when any did, ", K repeated rows dropped" when any were and ", N
// rows seen before skipped" when any were. D counts the pages that came
// whole, F those that failed; rows never dispatched count in neither.
std::string SummaryLine(const harvest::RunProgress::Counts& counts, int rows);

// One line per failed search page ("failed search page: URL: reason"), then
// one per failed row in table order ("failed row ID: URL: reason").
void PrintFailures(const harvest::ResultTable& table, std::ostream& out);

// One line per QR image that was not saved, in job order ("failed QR image
// ID: URL: reason"); `outcomes` are the jobs' own, in the same order.
void PrintQrFailures(const std::vector<QrJob>& jobs, const std::vector<QrOutcome>& outcomes,
                     std::ostream& out);

// True when the run asked for search pages and not one of them arrived: the
// site is unreachable or refused every request.
bool NoSearchPageArrived(const harvest::RunProgress::Counts& counts);

// The detail phase's progress line, with the pace measured from the first
// call that saw the dispatch under way. One thread at a time.
class ProgressMeter {
 public:
  using Clock = std::chrono::steady_clock;

  // "detail pages 120/300, 3 failed, 8.2/s, 0:22 left" (pace and time left
  // once a row is done); empty before the dispatch begins.
  std::string Line(const harvest::RunProgress::Counts& counts, Clock::time_point now);

 private:
  std::optional<Clock::time_point> dispatchSeen_;
};

}  // namespace zv::app::cli
