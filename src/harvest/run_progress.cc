#include "harvest/run_progress.h"

namespace zv::harvest {

// Writers raise a total before the figures within it (search pages before
// their failures, rows before any is done, done before failed); reading in
// the opposite order keeps every figure of a snapshot within its total.
RunProgress::Counts RunProgress::Snapshot() const {
  Counts counts;
  counts.searchPagesFailed = searchPagesFailed_.load();
  counts.searchPages = searchPages_.load();
  counts.rowsFailed = rowsFailed_.load();
  counts.rowsDone = rowsDone_.load();
  counts.dispatching = dispatching_.load();
  counts.rows = rows_.load();
  counts.rowsDropped = rowsDropped_.load();
  counts.rowsSkipped = rowsSkipped_.load();
  return counts;
}

void RunProgress::SearchPageAnswered(bool failed) {
  ++searchPages_;
  if (failed) ++searchPagesFailed_;
}

void RunProgress::DispatchBegins(int rows) {
  rows_ = rows;
  dispatching_ = true;
}

void RunProgress::RowDone(bool failed) {
  ++rowsDone_;
  if (failed) ++rowsFailed_;
}

void RunProgress::RowDropped(int count) { rowsDropped_ += count; }

void RunProgress::RowSkipped(int count) { rowsSkipped_ += count; }

}  // namespace zv::harvest
