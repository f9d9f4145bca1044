// TableNoticeBatch: what one notice tells a window after a run of table
// changes, and when a writer must post a new notice.
#include "app/table_notice_batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zv::app {
namespace {

using harvest::ResultColumn;
using harvest::TableChange;

TableChange Appended(int row) { return {TableChange::Kind::Appended, 0, row, ResultColumn::Id}; }
TableChange Changed(int row) {
  return {TableChange::Kind::CellChanged, 0, row, ResultColumn::Name};
}
TableChange Cleared() { return {TableChange::Kind::Cleared, 0, -1, ResultColumn::Id}; }

struct Case {
  const char* name;
  int rowsBefore;  // the table's rows when the window started showing it
  std::vector<TableChange> changes;
  bool cleared;
  int rows;
  int firstChanged, lastChanged;  // -1, -1: none; after a clearing the window shows all afresh
};

const Case kCases[] = {
    {"rows appended", 0, {Appended(0), Appended(1), Appended(2)}, false, 3, -1, -1},
    {"cells changed, the range spans them",
     5,
     {Changed(3), Changed(1), Changed(2)},
     false,
     5,
     1,
     3},
    {"a change to a row not yet shown is left to the append",
     2,
     {Appended(2), Changed(2), Changed(0)},
     false,
     3,
     0,
     1},
    {"a clearing, then rows of the new table",
     4,
     {Changed(1), Cleared(), Appended(0)},
     true,
     1,
     -1,
     -1},
    {"a clearing alone", 4, {Cleared()}, true, 0, -1, -1},
};

TEST(TableNoticeBatch, OneNoticeTellsWhatChanged) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TableNoticeBatch batch(c.rowsBefore);
    std::vector<bool> posts;
    for (const TableChange& change : c.changes) posts.push_back(batch.Record(change));
    // Only the first change of a batch posts a notice.
    EXPECT_TRUE(posts.front());
    for (std::size_t i = 1; i < posts.size(); ++i) EXPECT_FALSE(posts[i]) << i;
    const TableNoticeBatch::Notice notice = batch.Take(c.rowsBefore);
    EXPECT_EQ(notice.cleared, c.cleared);
    EXPECT_EQ(notice.rows, c.rows);
    if (c.cleared) continue;
    EXPECT_EQ(notice.HasChangedRows(), c.firstChanged >= 0);
    if (c.firstChanged >= 0) {
      EXPECT_EQ(notice.firstChanged, c.firstChanged);
      EXPECT_EQ(notice.lastChanged, c.lastChanged);
    }
  }
}

TEST(TableNoticeBatch, TheNextChangeAfterATakePostsAgainAndAClearingIsToldOnce) {
  TableNoticeBatch batch(0);
  EXPECT_TRUE(batch.Record(Cleared()));
  EXPECT_TRUE(batch.Take(0).cleared);
  EXPECT_TRUE(batch.Record(Appended(0)));
  const TableNoticeBatch::Notice notice = batch.Take(0);
  EXPECT_FALSE(notice.cleared);
  EXPECT_EQ(notice.rows, 1);
  EXPECT_FALSE(notice.HasChangedRows());
}

// A writer changes rows while the window takes notices as fast as it can, so
// changes land before, during and after takes. A change recorded during a
// take is told by that take or by the next one; it must never fall between
// the two, as a range taken one end at a time would let it.
TEST(TableNoticeBatch, NoChangeIsLostWhileNoticesAreTaken) {
  constexpr int kRows = 997;
  constexpr int kChanges = 2000000;
  const auto rowOf = [](int change) { return change * 101 % kRows; };
  TableNoticeBatch batch(kRows);
  std::atomic<int> recorded{-1};  // every change up to this one is recorded
  std::thread writer([&] {
    for (int i = 0; i < kChanges; ++i) {
      batch.Record(Changed(rowOf(i)));
      recorded.store(i, std::memory_order_release);
    }
  });
  struct Take {
    int recordedBefore, recordedAfter, first, last;
  };
  std::vector<Take> takes;
  for (bool done = false; !done;) {
    const int before = recorded.load(std::memory_order_acquire);
    done = before == kChanges - 1;
    const TableNoticeBatch::Notice notice = batch.Take(kRows);
    takes.push_back({before, recorded.load(std::memory_order_acquire), notice.firstChanged,
                     notice.lastChanged});
  }
  writer.join();

  // Change i may be taken first by the first take that ended after it began,
  // and is taken at the latest by the first take that began after it ended.
  std::size_t earliest = 0, latest = 0;
  for (int i = 0; i < kChanges; ++i) {
    while (takes[earliest].recordedAfter < i - 1) ++earliest;
    while (takes[latest].recordedBefore < i) ++latest;
    const int row = rowOf(i);
    bool told = false;
    for (std::size_t k = earliest; k <= latest && !told; ++k)
      told = takes[k].first <= row && row <= takes[k].last;
    ASSERT_TRUE(told) << "change " << i << " of row " << row;
  }
}

}  // namespace
}  // namespace zv::app
