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
      for (int first = firstChanged_; change.row < first;) {
        if (firstChanged_.compare_exchange_weak(first, change.row)) break;
      }
      for (int last = lastChanged_; change.row > last;) {
        if (lastChanged_.compare_exchange_weak(last, change.row)) break;
      }
      break;
  }
  return !noticePosted_.exchange(true);
}

TableNoticeBatch::Notice TableNoticeBatch::Take(int shownRows) {
  noticePosted_ = false;
  Notice notice;
  const std::uint64_t clears = clears_;
  notice.rows = rowCount_;
  notice.firstChanged = firstChanged_.exchange(kNoRow);
  notice.lastChanged = std::min(lastChanged_.exchange(-1), shownRows - 1);
  if (clears != shownClears_) {
    shownClears_ = clears;
    notice.cleared = true;
  }
  return notice;
}

}  // namespace zv::app
