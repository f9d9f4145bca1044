/*
 * Folds table changes into atomics (the row count, the number of clearings and one packed range of
 * changed rows), and reports only the first change since the last Take as needing a posted notice.
 * Take clears that flag, empties the range and clips it to the rows the window shows.
 */
#include "app/table_notice_batch.h"

#include <algorithm>

namespace zv::app {

using harvest::TableChange;

bool TableNoticeBatch::Record(const TableChange& change) {
  switch (change.kind) {
    case TableChange::Kind::Cleared:
      rowCount_ = 0;
      ++clears_;
      break;
    case TableChange::Kind::Appended:
      rowCount_ = change.row + 1;
      break;
    case TableChange::Kind::CellChanged:
    case TableChange::Kind::FailureNoted:
      // compare_exchange_weak reloads `range` when it fails, so the widening is computed again on
      // the latest value until one attempt wins.
      for (std::uint64_t range = changed_;
           !changed_.compare_exchange_weak(range, Widen(range, change.row));) {
      }
      break;
  }
  return !noticePosted_.exchange(true);
}

// Starting from kNoRange (first 0xFFFFFFFF, past-last 0), row 5 gives 5..6; row 2 then widens that
// to 2..6.
std::uint64_t TableNoticeBatch::Widen(std::uint64_t range, int row) {
  const auto first =
      std::min(static_cast<std::uint32_t>(range >> 32), static_cast<std::uint32_t>(row));
  const auto pastLast =
      std::max(static_cast<std::uint32_t>(range), static_cast<std::uint32_t>(row) + 1);
  return std::uint64_t{first} << 32 | pastLast;
}

TableNoticeBatch::Notice TableNoticeBatch::Take(int shownRows) {
  // The flag is cleared first, so a change recorded after this point posts a fresh notice and is
  // not lost.
  noticePosted_ = false;
  Notice notice;
  const std::uint64_t clears = clears_;
  notice.rows = rowCount_;
  const std::uint64_t range = changed_.exchange(kNoRange);
  const auto first = static_cast<std::uint32_t>(range >> 32);
  const auto pastLast = static_cast<std::uint32_t>(range);
  if (first < pastLast) {
    notice.firstChanged = static_cast<int>(first);
    // The range is clipped to the shown rows: with shownRows 0, lastChanged becomes -1, which is
    // below firstChanged, so no rows count as changed.
    notice.lastChanged = std::min(static_cast<int>(pastLast) - 1, shownRows - 1);
  }
  if (clears != shownClears_) {
    shownClears_ = clears;
    notice.cleared = true;
  }
  return notice;
}

}  // namespace zv::app
