/*
 * Builds the command line's report texts from the run's counts and the result table: a closing
 * summary, one line for each failed search page, row or QR image, and a live progress line for the
 * detail phase. ProgressMeter holds the only state, the moment it first saw dispatching under way.
 * PaceText and ClockText derive its pace and time left from that moment. IDs and URLs are GBK in
 * the table and jobs and are converted to UTF-8 as they are written. Failure reasons are written
 * unchanged.
 */
#include "app/cli/run_report.h"

#include <cstdio>

#include "text/codepage.h"

namespace zv::app::cli {

namespace {

// "m:ss", or "h:mm:ss" from an hour on.
std::string ClockText(long long seconds) {
  // 32 bytes hold the longest result. A long long has at most 19 digits and a sign, and ":mm:ss"
  // and the terminator add 7.
  char text[32];
  // From 3600 seconds on, the hours are split off. 3725 gives 1:02:05, while 125 gives 2:05 and 59
  // gives 0:59.
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  }
  return text;
}

// Returns an empty text when no row is done yet or no time has passed, which also keeps the
// divisions below from dividing by zero.
std::string PaceText(int done, int rows, double elapsedSeconds) {
  if (done == 0 || elapsedSeconds <= 0) return {};
  const double perSecond = done / elapsedSeconds;
  char pace[32];
  std::snprintf(pace, sizeof pace, "%.1f/s", perSecond);
  // Rounds to the nearest second. With 120 of 300 done in 14.6 s, the pace is 8.2/s, and 180 /
  // 8.22 + 0.5 = 22.4 truncates to 22, shown as 0:22 left.
  const auto secondsLeft = static_cast<long long>((rows - done) / perSecond + 0.5);
  return std::string(", ") + pace + ", " + ClockText(secondsLeft) + " left";
}

}  // namespace

// Fetched is rows done minus rows failed. With 280 done and 5 failed, it reports 275 fetched and 5
// failed. The three optional counts are appended only when above zero.
std::string SummaryLine(const harvest::RunProgress::Counts& counts, int rows) {
  std::string line = "summary: " + std::to_string(rows) + " rows, " +
                     std::to_string(counts.rowsDone - counts.rowsFailed) +
                     " detail pages fetched, " + std::to_string(counts.rowsFailed) + " failed";
  if (counts.searchPagesFailed > 0)
    line += ", " + std::to_string(counts.searchPagesFailed) + " search pages failed";
  if (counts.rowsDropped > 0)
    line += ", " + std::to_string(counts.rowsDropped) + " repeated rows dropped";
  if (counts.rowsSkipped > 0)
    line += ", " + std::to_string(counts.rowsSkipped) + " rows seen before skipped";
  return line;
}

void PrintFailures(const harvest::ResultTable& table, std::ostream& out) {
  for (const harvest::SearchPageFailure& failure : table.SearchFailures())
    out << "failed search page: " << text::GbkToUtf8(failure.url) << ": " << failure.reason << '\n';
  // The row count is taken once. A row with an empty Failure text succeeded and is skipped.
  const int rows = table.RowCount();
  for (int row = 0; row < rows; ++row) {
    const std::string reason = table.Failure(row);
    if (reason.empty()) continue;
    out << "failed row " << text::GbkToUtf8(table.GetCell(row, harvest::ResultColumn::Id)) << ": "
        << text::GbkToUtf8(table.GetCell(row, harvest::ResultColumn::Url)) << ": " << reason
        << '\n';
  }
}

void PrintQrFailures(const std::vector<QrJob>& jobs, const std::vector<QrOutcome>& outcomes,
                     std::ostream& out) {
  // Stops at the shorter vector, so a job without an outcome is never reported.
  for (std::size_t i = 0; i < jobs.size() && i < outcomes.size(); ++i) {
    if (outcomes[i].failure.empty()) continue;
    out << "failed QR image " << text::GbkToUtf8(jobs[i].id) << ": " << text::GbkToUtf8(jobs[i].url)
        << ": " << outcomes[i].failure << '\n';
  }
}

bool NoSearchPageArrived(const harvest::RunProgress::Counts& counts) {
  // The searchPages > 0 test matters: with none requested, zero failed would equal zero requested
  // and wrongly report a total failure.
  return counts.searchPages > 0 && counts.searchPagesFailed == counts.searchPages;
}

std::string ProgressMeter::Line(const harvest::RunProgress::Counts& counts, Clock::time_point now) {
  // Before dispatching begins, the line is empty and no start time is recorded, so the pace covers
  // dispatch time only.
  if (!counts.dispatching) return {};
  // The first call during dispatch fixes the start. Later calls measure elapsed time from it.
  if (!dispatchSeen_) dispatchSeen_ = now;
  const double elapsed = std::chrono::duration<double>(now - *dispatchSeen_).count();
  return "detail pages " + std::to_string(counts.rowsDone) + "/" + std::to_string(counts.rows) +
         ", " + std::to_string(counts.rowsFailed) + " failed" +
         PaceText(counts.rowsDone, counts.rows, elapsed);
}

}  // namespace zv::app::cli
