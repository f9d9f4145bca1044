// TableNoticeBatch: what changed in a ResultTable since its window last
// looked, gathered so that a window learns of thousands of changes a second
// through one pending notice: the rows appended, one range of changed rows,
// and whether the table was cleared. Toolkit-free; each window posts the
// notice its own way.
//
// Thread rule: Record runs on the table's writing threads, under the table's
// lock (the table serialises its listener); Take runs on the window thread.
// Neither waits for the other: with every thread on one processor, a writer
// preempted while holding a lock would stall the window.
#pragma once

#include <atomic>
#include <cstdint>

#include "harvest/result_table.h"

namespace zv::app {

class TableNoticeBatch {
 public:
  // What the window must show since its last Take.
  struct Notice {
    bool cleared = false;  // show `rows` rows afresh, nothing else
    int rows = 0;          // the table's row count
    int firstChanged = 0;  // changed rows among those shown, when first <= last
    int lastChanged = -1;
    bool HasChangedRows() const { return firstChanged <= lastChanged; }
  };

  explicit TableNoticeBatch(int rows) : rowCount_(rows) {}

  // Records `change`; true when the caller must post one notice to the
  // window thread (none is pending yet).
  bool Record(const harvest::TableChange& change);

  // Takes what changed, for a window that shows `shownRows` rows, and lets
  // the next Record post again. Taken under the table's lock, as every
  // change is recorded, so a notice and the rows read with it agree.
  Notice Take(int shownRows);

 private:
  // Both ends of the changed range in one word, so that one
  // compare-exchange widens it and one exchange takes it: the first row in
  // the high half, one past the last row in the low half.
  static constexpr std::uint64_t kNoRange = std::uint64_t{UINT32_MAX} << 32;
  static std::uint64_t Widen(std::uint64_t range, int row);

  std::uint64_t shownClears_ = 0;                 // window thread only
  std::atomic<std::uint64_t> clears_{0};          // clearings so far
  std::atomic<int> rowCount_;                     // the row count after the last change
  std::atomic<std::uint64_t> changed_{kNoRange};  // the changed rows
  std::atomic<bool> noticePosted_{false};
};

}  // namespace zv::app
