/*
 * Tests the result table the harvest code fills. It checks the fixed column titles and widths,
 * reads and writes by plain index and by RowRef, and clearing epochs that make older refs inert.
 * It also checks failure notes kept beside rows, and the change listener together with snapshots
 * that never change. Rows come from AppendRow, which can fill cells through a callback given the
 * new index. The last tests use a second thread against the table's lock: TryRead declines while a
 * writer holds it, and a row appended with a callback is never seen half filled.
 */
#include "harvest/result_table.h"

#include <gtest/gtest.h>

#include <thread>

#include "text/codepage.h"

namespace zv::harvest {
namespace {

TEST(ResultColumns, TitlesAndWidths) {
  // Titles are compared after GbkToUtf8, so ColumnTitle yields GBK bytes while these literals are
  // UTF-8; entries follow the enum's order.
  const std::pair<const char*, int> expected[kColumnCount] = {
      {"ID", 50},    {"群/公众号名称", 100}, {"URL", 0},          {"来自", 100},
      {"简介", 100}, {"行业", 80},           {"时间", 80},        {"地区", 80},
      {"标签", 80},  {"微信号", 100},        {"二维码图片", 100}, {"工作状态", 70},
  };
  for (int c = 0; c < kColumnCount; ++c) {
    const auto column = static_cast<ResultColumn>(c);
    EXPECT_EQ(text::GbkToUtf8(ColumnTitle(column)), expected[c].first);
    EXPECT_EQ(ColumnWidth(column), expected[c].second);
  }
}

TEST(ResultTable, MissingRowsReadEmptyAndIgnoreWrites) {
  ResultTable table;
  // No row exists yet: the read returns an empty string, and both writes below (one past the end,
  // one negative) are dropped without adding a row.
  EXPECT_EQ(table.GetCell(0, ResultColumn::Id), "");
  table.SetCell(0, ResultColumn::Id, "x");
  table.SetCell(-1, ResultColumn::Id, "x");
  EXPECT_EQ(table.RowCount(), 0);
  // AppendRow returns the new row's index, counting from 0.
  EXPECT_EQ(table.AppendRow(), 0);
  EXPECT_EQ(table.AppendRow(), 1);
  table.SetCell(1, ResultColumn::Url, std::string(100000, 'u'));
  EXPECT_EQ(table.GetCell(1, ResultColumn::Url).size(), 100000u);  // whole, no length limit
  EXPECT_EQ(table.GetCell(0, ResultColumn::Status), "");
}

TEST(ResultTable, WritesThroughAnEarlierEpochChangeNothing) {
  ResultTable table;
  // The RowRef returned here ties later writes to the clearing epoch in force at the append.
  const RowRef old = table.AppendRow([](int, Row& cells) { cells[0] = "1"; });
  table.ClearRows();
  const RowRef fresh = table.AppendRow([](int, Row& cells) { cells[0] = "1"; });
  // ClearRows restarts indexing, so both refs name index 0 and only their epoch tells them apart.
  EXPECT_EQ(old.index, fresh.index);
  // A write through the stale ref is dropped, and a read through it yields empty even though row 0
  // now holds "1".
  table.SetCell(old, ResultColumn::Status, "old");
  EXPECT_EQ(table.GetCell(fresh, ResultColumn::Status), "");
  EXPECT_EQ(table.GetCell(old, ResultColumn::Id), "");
  table.SetCell(fresh, ResultColumn::Status, "new");
  EXPECT_EQ(table.GetCell(0, ResultColumn::Status), "new");
}

// Failure notes live and go with their rows; a note through a row of an
// earlier epoch is dropped like a cell write.
TEST(ResultTable, FailuresAreKeptBesideTheRows) {
  ResultTable table;
  const RowRef old = table.AppendRow([](int, Row&) {});
  table.SetFailure(old, "HTTP 503");
  // Search failures form their own list, tied to no row; ClearRows empties it too.
  table.AddSearchFailure({"http://site/cse/search?q=a", "connection refused"});
  EXPECT_EQ(table.Failure(0), "HTTP 503");
  EXPECT_EQ(table.Failure(1), "");
  ASSERT_EQ(table.SearchFailures().size(), 1u);
  EXPECT_EQ(table.SearchFailures()[0].reason, "connection refused");

  table.ClearRows();
  EXPECT_TRUE(table.SearchFailures().empty());
  const RowRef fresh = table.AppendRow([](int, Row&) {});
  EXPECT_EQ(table.Failure(fresh.index), "");
  // Without the epoch check this late note would land on the new row 0.
  table.SetFailure(old, "late");
  EXPECT_EQ(table.Failure(fresh.index), "");
}

// The listener gets every change in order, a new failure note included; a
// snapshot once read never changes, and a write shows in the next one.
TEST(ResultTable, ListenerSeesChangesInOrderAndSnapshotsNeverChange) {
  ResultTable table;
  table.AppendRow([](int, Row& cells) { cells[0] = "before"; });
  std::vector<TableChange> changes;
  // Set after the first append, so that append is not reported.
  table.SetListener([&](const TableChange& change) { changes.push_back(change); });
  // Must still read "before" after row 0 is rewritten, since a snapshot is never updated in place.
  const std::vector<RowSnapshot> before = table.Rows();
  table.AppendRow();
  table.SetCell(0, ResultColumn::Id, "after");
  table.SetCell(5, ResultColumn::Name, "ignored");
  table.SetFailure(table.Ref(1), "time-out");
  table.SetFailure(table.Ref(1), "time-out");  // the same note: no change
  table.SetFailure(table.Ref(0), "");          // nor is no note
  const std::vector<RowSnapshot> after = table.Rows();
  table.ClearRows();
  // The repeated note and the empty note report nothing; Cleared carries row -1 as it concerns no
  // row.
  const std::vector<std::pair<TableChange::Kind, int>> expected = {
      {TableChange::Kind::Appended, 1},
      {TableChange::Kind::CellChanged, 0},
      {TableChange::Kind::FailureNoted, 1},
      {TableChange::Kind::Cleared, -1}};
  ASSERT_EQ(changes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(changes[i].kind, expected[i].first) << i;
    EXPECT_EQ(changes[i].row, expected[i].second) << i;
  }
  // The Cleared report carries the new epoch, one past that of the change before it.
  EXPECT_EQ(changes[3].epoch, changes[2].epoch + 1);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0]->cells[0], "before");
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0]->cells[0], "after");
  EXPECT_EQ(after[1]->failure, "time-out");
  EXPECT_TRUE(table.Rows().empty());
}

// A run of cells written at once: one new state of the row, each column told
// in column order; through a row of an earlier epoch, nothing.
TEST(ResultTable, SetCellsWritesARunOfColumnsAsOneChange) {
  ResultTable table;
  const RowRef old = table.AppendRow([](int, Row& cells) { cells[0] = "1"; });
  const std::vector<RowSnapshot> before = table.Rows();
  std::vector<TableChange> changes;
  table.SetListener([&](const TableChange& change) { changes.push_back(change); });
  const Text values[] = {"desc", "trade", "2024"};
  // Three values starting at Description fill it and the next two columns, Industry and Time,
  // leaving Region as it was.
  table.SetCells(old, ResultColumn::Description, values);

  const RowSnapshot after = table.Rows().at(0);
  EXPECT_EQ(after->cells[static_cast<int>(ResultColumn::Description)], "desc");
  EXPECT_EQ(after->cells[static_cast<int>(ResultColumn::Industry)], "trade");
  EXPECT_EQ(after->cells[static_cast<int>(ResultColumn::Time)], "2024");
  EXPECT_EQ(after->cells[static_cast<int>(ResultColumn::Region)], "");
  // The older snapshot still reads empty: SetCells made a new state of the row.
  EXPECT_EQ(before[0]->cells[static_cast<int>(ResultColumn::Description)], "");
  ASSERT_EQ(changes.size(), 3u);
  for (size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i].kind, TableChange::Kind::CellChanged);
    EXPECT_EQ(changes[i].row, 0);
    EXPECT_EQ(static_cast<int>(changes[i].column),
              static_cast<int>(ResultColumn::Description) + static_cast<int>(i));
  }

  table.ClearRows();
  table.AppendRow([](int, Row&) {});
  // old belongs to the epoch before ClearRows, so the whole run is dropped.
  table.SetCells(old, ResultColumn::Description, values);
  EXPECT_EQ(table.GetCell(0, ResultColumn::Description), "");
}

// TryRead never waits: while a writer holds the table's lock (here: inside
// the listener of its write) it declines, and it reads once the lock is free.
TEST(ResultTable, TryReadDeclinesWhileAWriterHoldsTheLock) {
  ResultTable table;
  const auto tryRead = [&table] {
    int rows = -1;
    const bool read = table.TryRead(
        [&](const std::vector<RowSnapshot>& all) { rows = static_cast<int>(all.size()); });
    return read ? rows : -1;
  };
  int duringWrite = 0;
  table.SetListener([&](const TableChange&) {
    // The listener runs while AppendRow holds the lock; the read is tried from another thread, and
    // the join would hang if TryRead waited.
    std::thread other([&] { duringWrite = tryRead(); });
    other.join();
  });
  table.AppendRow();
  EXPECT_EQ(duringWrite, -1);
  EXPECT_EQ(tryRead(), 1);
}

TEST(ResultTable, RowsAppearWholeToOtherThreads) {
  ResultTable table;
  std::atomic<bool> done{false};
  std::atomic<int> halfRows{0};
  // The callback fills Url before the row can be seen, so any empty Url counted here means a
  // half-built row was read.
  std::thread reader([&] {
    while (!done) {
      const int rows = table.RowCount();
      for (int r = 0; r < rows; ++r)
        if (table.GetCell(r, ResultColumn::Url).empty()) ++halfRows;
    }
  });
  for (int i = 0; i < 2000; ++i)
    table.AppendRow([](int index, Row& cells) {
      cells[0] = std::to_string(index + 1);
      // Index 2 is the URL column, following the column order ID, name, URL.
      cells[2] = "http://x/" + cells[0];
    });
  done = true;
  reader.join();
  EXPECT_EQ(halfRows, 0);
}

}  // namespace
}  // namespace zv::harvest
