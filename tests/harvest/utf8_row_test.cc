#include "harvest/utf8_row.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "text/codepage.h"

namespace zv::harvest {
namespace {

using namespace std::string_literals;

ResultColumn Column(int k) { return static_cast<ResultColumn>(k); }

// Cells of every kind a page gives: ASCII, Chinese, empty, broken GBK, and a
// zero byte (the conversion ends the cell there).
Row MixedCells() {
  Row cells;
  cells[0] = "17";
  cells[1] = text::Gbk("美食交流群");
  cells[2] = "http://127.0.0.1/detail/17.html";
  cells[4] = text::Gbk("每天分享") + "\r\n";
  cells[5] = "\x81";
  cells[6] = "2024-01-02\0tail"s;
  cells[11] = text::Gbk("采集完成");
  return cells;
}

void ExpectUtf8Of(const Row& cells, const Utf8Row& utf8) {
  for (int k = 0; k < kColumnCount; ++k)
    EXPECT_EQ(utf8.Cell(Column(k)), text::GbkToUtf8(cells[k])) << "column " << k;
}

TEST(Utf8Row, HoldsEachCellAsItsOwnConversionGives) {
  const Row cells = MixedCells();
  ExpectUtf8Of(cells, Utf8Row(cells));

  // Room kept from a longer row leaves nothing of it behind.
  Utf8Row reused(cells);
  Row shorter;
  shorter[3] = text::Gbk("群");
  reused.Assign(shorter);
  ExpectUtf8Of(shorter, reused);
}

TEST(Utf8Row, ASnapshotMakesItOnceAndACopyStartsWithout) {
  ResultTable table;
  const RowRef row = table.AppendRow([](int, Row& cells) { cells = MixedCells(); });
  const RowSnapshot first = table.Snapshot(row);
  EXPECT_EQ(first->Utf8IfMade(), nullptr);

  // Threads that ask at once all get the one that was kept.
  std::vector<const Utf8Row*> seen(4);
  std::vector<std::thread> askers;
  for (auto& slot : seen) askers.emplace_back([&first, &slot] { slot = &first->Utf8(); });
  for (auto& asker : askers) asker.join();
  for (const Utf8Row* utf8 : seen) EXPECT_EQ(utf8, first->Utf8IfMade());
  ExpectUtf8Of(first->cells, first->Utf8());

  // The changed row is a copy: it converts its own cells when asked.
  table.SetCell(row, ResultColumn::Tags, text::Gbk("福利"));
  const RowSnapshot changed = table.Snapshot(row);
  EXPECT_EQ(changed->Utf8IfMade(), nullptr);
  EXPECT_EQ(changed->Utf8().Cell(ResultColumn::Tags), "福利");
  EXPECT_EQ(first->Utf8().Cell(ResultColumn::Tags), "");
}

}  // namespace
}  // namespace zv::harvest
