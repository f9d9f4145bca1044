// The table as csv and JSON lines, read back by Python's strict readers, and
// the escaping of a TSV field.
#include "app/table_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/tsv_field.h"
#include "support/fixtures.h"
#include "support/table_reader.h"
#include "text/codepage.h"

namespace zv::app {
namespace {

using harvest::ResultColumn;
using Cells = std::vector<std::string>;  // twelve UTF-8 texts

// Cells that break naive writers: separators, quotes, every line end,
// control characters, blanks at the ends, Chinese, nothing at all.
const std::vector<Cells> kAwkwardRows = {
    {"1", "a,b \"c\"", "http://h/1.html?x=1,2", "\"", "深圳程序员交流群，欢迎！", "",
     "  2023-01-01 ", "tab\there", "back\\slash", "line1\r\nline2", "lone\nLF", "lone\rCR"},
    {"", "", "", "", "", "", "", "", "", "", "", ""},
    {"3", "\x01\x07\x1f", "=SUM(A1)", "\"\"", ",", "\r", "\n", "'", "微信号", "无", "a;b",
     "采集完成"},
};

void Fill(harvest::ResultTable& table, const std::vector<Cells>& rows) {
  for (const Cells& cells : rows) {
    table.AppendRow([&](int, harvest::Row& row) {
      for (int k = 0; k < harvest::kColumnCount; ++k) row[k] = text::Gbk(cells[k]);
    });
  }
}

Cells Titles() {
  Cells titles;
  for (int k = 0; k < harvest::kColumnCount; ++k)
    titles.push_back(text::GbkToUtf8(harvest::ColumnTitle(static_cast<ResultColumn>(k))));
  return titles;
}

Cells Names() {
  Cells names;
  for (int k = 0; k < harvest::kColumnCount; ++k)
    names.emplace_back(ColumnName(static_cast<ResultColumn>(k)));
  return names;
}

std::string Write(const harvest::ResultTable& table, TableTextFormat format) {
  const std::string path = testing::MakeTempFolder() + "/table";
  std::ofstream out(path, std::ios::binary);
  WriteTableText(table, format, out);
  return path;
}

// Also with every other row's UTF-8 form already made, as a harvest
// database makes it for the rows it writes.
TEST(WriteTableText, CsvAndJsonLinesReadBackCellForCell) {
  for (const bool someFormsMade : {false, true})
    for (const std::vector<Cells>& rows : {std::vector<Cells>{}, kAwkwardRows}) {
      harvest::ResultTable table;
      Fill(table, rows);
      if (someFormsMade)
        for (int r = 0; r < table.RowCount(); r += 2) table.Snapshot(table.Ref(r))->Utf8();

      std::vector<Cells> withTitles = {Titles()};
      withTitles.insert(withTitles.end(), rows.begin(), rows.end());
      const testing::TableFile csv =
          testing::ReadTableFile("csv", Write(table, TableTextFormat::Csv));
      ASSERT_EQ(csv.failure, "");
      EXPECT_EQ(csv.sheets.at(0).rows, withTitles);

      const testing::TableFile jsonl =
          testing::ReadTableFile("jsonl", Write(table, TableTextFormat::Jsonl));
      ASSERT_EQ(jsonl.failure, "");
      EXPECT_EQ(jsonl.sheets.at(0).rows, rows);
      EXPECT_EQ(jsonl.sheets.at(0).keys, std::vector<Cells>(rows.size(), Names()));
    }
}

// Each escape at the start, in the middle, at the end and next to another;
// the bytes around them, Chinese included, go over unchanged.
TEST(EscapeTsvField, EscapesBackslashTabAndLineEndsWhereverTheyStand) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain 文本", "plain 文本"},
      {"\\", "\\\\"},
      {"\ta", "\\ta"},
      {"a\r", "a\\r"},
      {"a\n\nb", "a\\n\\nb"},
      {"\\t\t", "\\\\t\\t"},
      {"一\r\n二", "一\\r\\n二"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(EscapeTsvField(text), escaped) << text;
}

}  // namespace
}  // namespace zv::app
