/*
 * Tests ExportToExcel and ExportTargetPath against a real temporary folder. Each test fills a
 * ResultTable with GBK cells converted from wide literals, exports it as .xls or .xlsx, and reads
 * the file back with ReadXls or ReadTableFile, comparing every cell's text, its type and its "@"
 * text format. The fixture gives each test a fresh folder, and TearDown clears the pump hook,
 * which one test uses to change the table while the export runs. Other cases cover rows spilling
 * past one .xls sheet, folder names GBK cannot express, replacing an earlier workbook, and failed
 * writes that must leave the earlier workbook intact.
 */
#include "app/excel_export.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/xlsx_workbook.h"
#include "support/fixtures.h"
#include "support/table_reader.h"
#include "support/xls_reader.h"
#include "text/codepage.h"
#include "text/pump.h"

namespace zv::app {
namespace {

using harvest::kColumnCount;
using harvest::ResultColumn;
using harvest::ResultTable;
using zv::testing::ReadXls;
using zv::testing::XlsContents;

using WideRow = std::array<std::u16string, kColumnCount>;

// The header row each sheet must start with, one entry per column in column order, so ExpectRow
// can compare it index by index like any data row.
const WideRow kTitles = {u"ID",   u"群/公众号名称", u"URL",  u"来自",   u"简介",       u"行业",
                         u"时间", u"地区",          u"标签", u"微信号", u"二维码图片", u"工作状态"};

// Test rows are written as readable UTF-16 literals; the table holds GBK text, so every cell
// passes through this conversion before SetCell.
Text Gbk(const std::u16string& wide) { return text::FromWide(wide, text::CodePage::Gbk); }

// Sets every one of the kColumnCount cells of each new row. A short initializer such as {u"1",
// u"群"} leaves the rest of the WideRow empty, so those cells are set to empty text and must read
// back as blank cells.
void AppendRows(ResultTable& table, const std::vector<WideRow>& rows) {
  for (const WideRow& row : rows) {
    // The index AppendRow returns is the row just created, so the cells below land in that row
    // even when the table already had rows.
    const int index = table.AppendRow();
    for (int k = 0; k < kColumnCount; ++k) {
      table.SetCell(index, static_cast<ResultColumn>(k), Gbk(row[k]));
    }
  }
}

// The names in `folder`, sorted.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename());
  }
  // Sorted, so a comparison with an expected list does not depend on the order the directory
  // iterator yields names.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadWhole(const std::string& path) {
  // Binary mode keeps the workbook's bytes exact, so an earlier workbook can be compared byte for
  // byte after a failed export.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ExcelExportTest : public ::testing::Test {
 protected:
  // A fresh folder per test, so FolderNames in one test never sees files another test left behind.
  void SetUp() override { folder_ = zv::testing::MakeTempFolder(); }
  void TearDown() override {
    // The hook one test installs captures that test's local table by reference, so it is reset
    // here before the table is gone.
    text::SetPumpHook({});
    std::filesystem::remove_all(folder_);
  }

  // With no format given, ExportTargetPath yields "<folder>/data.xls", as the
  // FolderIsTakenUnchanged cases show.
  std::string Target() const { return ExportTargetPath(folder_); }

  // Exports `table` into the test folder and reads the workbook back.
  XlsContents ExportAndRead(const ResultTable& table, const std::string& rows = "") {
    std::string error;
    // Exports with the default format and the ExportTitles header. `rows` goes to ReadXls
    // unchanged to choose which rows come back (the overflow test passes "0,1,-2,-1"). An empty
    // failure and an empty log mean the reader found nothing to complain about.
    EXPECT_TRUE(ExportToExcel(Target(), ExportTitles(), table, &error)) << error;
    XlsContents contents = ReadXls(Target(), rows);
    EXPECT_EQ(contents.failure, "");
    EXPECT_EQ(contents.log, std::vector<std::string>{});
    return contents;
  }

  // Expects sheet row `row` to hold `expected`: texts in text cells, empty
  // texts as blank cells, all with the text format.
  static void ExpectRow(const XlsContents& contents, int sheet, int row, const WideRow& expected) {
    // A cell with empty expected text must be a blank cell, not a text cell holding "", and every
    // cell, blank or not, must carry the "@" text format.
    for (int k = 0; k < kColumnCount; ++k) {
      SCOPED_TRACE("sheet " + std::to_string(sheet) + " row " + std::to_string(row) + " column " +
                   std::to_string(k));
      const zv::testing::XlsCell cell = contents.Cell(sheet, row, k);
      EXPECT_EQ(cell.type, expected[k].empty() ? "blank" : "text");
      EXPECT_EQ(cell.format, u"@");
      EXPECT_TRUE(cell.value == expected[k]);
    }
  }

  std::string folder_;
};

// Even with no rows the workbook has one sheet, "Sheet1", holding only the header: one row across
// all kColumnCount columns.
TEST_F(ExcelExportTest, EmptyTableGivesTheHeaderRowAlone) {
  ResultTable table;
  const XlsContents contents = ExportAndRead(table);
  ASSERT_EQ(contents.sheets.size(), 1u);
  EXPECT_EQ(contents.sheets[0].name, u"Sheet1");
  EXPECT_EQ(contents.sheets[0].rows, 1);
  EXPECT_EQ(contents.sheets[0].columns, kColumnCount);
  ExpectRow(contents, 0, 0, kTitles);
}

TEST_F(ExcelExportTest, TableRowsFollowTheHeaderAsText) {
  // Row 2 repeats one phrase across most columns and row 3 is mostly empty, so the comparison
  // covers repeated texts and blank cells. Values such as "1", "12345678" or a date must stay text
  // cells, not numbers.
  const std::vector<WideRow> rows = {
      {u"1", u"深圳程序员交流群", u"http://127.0.0.1/group/1001.html", u"微信群", u"每天分享技术",
       u"IT/互联网", u"2023-05-01", u"广东 深圳", u"编程 技术", u"12345678",
       u"http://127.0.0.1/qr/1001.jpg", u"采集完成"},
      {u"2", u"读书会", u"http://127.0.0.1/group/1002.html", u"公众号", u"文章已经删除",
       u"文章已经删除", u"文章已经删除", u"文章已经删除", u"文章已经删除", u"文章已经删除",
       u"文章已经删除", u"采集完成"},
      {u"3", u"007", u"http://127.0.0.1/group/1003.html", u"个人微信", u"", u"", u"", u"", u"", u"",
       u"", u""},
  };
  ResultTable table;
  AppendRows(table, rows);
  const XlsContents contents = ExportAndRead(table);
  ASSERT_EQ(contents.sheets.size(), 1u);
  EXPECT_EQ(contents.sheets[0].rows, 4);
  ExpectRow(contents, 0, 0, kTitles);
  for (int r = 0; r < 3; ++r) ExpectRow(contents, 0, r + 1, rows[r]);
  EXPECT_TRUE(contents.Cell(0, 1, 0).value == u"1");
  EXPECT_TRUE(contents.Cell(0, 1, 2).value == u"http://127.0.0.1/group/1001.html");
}

// The hook runs during the export; on its second call it clears the rows and appends one. The
// export keeps the count of four rows it read at the start: the first data row, written before the
// clear, stays intact; rows 2 to 4 come out as blank rows; the newly appended row is left out. The
// sheet therefore holds 5 rows, header included.
TEST_F(ExcelExportTest, RowCountIsTakenOnceAndClearedRowsReadEmpty) {
  ResultTable table;
  const WideRow row = {u"1", u"名称", u"http://127.0.0.1/a", u"来源"};
  AppendRows(table, {row, row, row, row});
  int pumps = 0;
  text::SetPumpHook([&] {
    if (++pumps == 2) {
      table.ClearRows();
      table.AppendRow();  // appended after the count was taken: not exported
    }
  });
  const XlsContents contents = ExportAndRead(table);
  // Four hook calls for four counted rows, even though the table shrank after the second call.
  EXPECT_EQ(pumps, 4);
  EXPECT_EQ(contents.sheets[0].rows, 5);
  ExpectRow(contents, 0, 1, row);
  // WideRow{} is all empty texts, so each cleared row must still be present in the sheet as a row
  // of blank cells.
  for (int r = 2; r <= 4; ++r) ExpectRow(contents, 0, r, WideRow{});
}

// 65537 data rows split as follows: Sheet1 holds the header plus IDs 1 to 65535, making 65536
// rows; Sheet2 starts again with the header and takes IDs 65536 and 65537, making 3 rows.
TEST_F(ExcelExportTest, RowsPastOneSheetGoOnToFurtherSheets) {
  constexpr int kRows = 65537;
  ResultTable table;
  for (int r = 0; r < kRows; ++r) {
    // The callback form of AppendRow receives the new row's index, counted from 0. Setting the ID
    // to index + 1 numbers the rows 1 to 65537, so each row's place on its sheet can be checked.
    table.AppendRow([](int index, harvest::Row& cells) {
      cells[static_cast<int>(ResultColumn::Id)] = std::to_string(index + 1);
    });
  }
  // The selection is passed to ReadXls so that not all 65537 rows are compared; the checks below
  // touch only the first rows and the last rows of each sheet.
  const XlsContents contents = ExportAndRead(table, "0,1,-2,-1");
  ASSERT_EQ(contents.sheets.size(), 2u);
  EXPECT_EQ(contents.sheets[0].name, u"Sheet1");
  EXPECT_EQ(contents.sheets[1].name, u"Sheet2");
  EXPECT_EQ(contents.sheets[0].rows, 65536);
  EXPECT_EQ(contents.sheets[1].rows, 3);
  // A row with only the ID filled and the other columns empty, as the callback above leaves them.
  const auto idRow = [](const std::u16string& id) { return WideRow{id}; };
  ExpectRow(contents, 0, 0, kTitles);
  ExpectRow(contents, 0, 1, idRow(u"1"));
  ExpectRow(contents, 0, 65535, idRow(u"65535"));
  ExpectRow(contents, 1, 0, kTitles);
  ExpectRow(contents, 1, 1, idRow(u"65536"));
  ExpectRow(contents, 1, 2, idRow(u"65537"));
}

// The folder is used exactly as given and "/data.xls" is appended. Nothing is trimmed and slashes
// are not collapsed ("Desktop/" gives "Desktop//data.xls"), and an empty folder gives "/data.xls".
TEST(ExportTargetPath, FolderIsTakenUnchanged) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/home/user/Desktop", "/home/user/Desktop/data.xls"},
      {"/home/user/Desktop/", "/home/user/Desktop//data.xls"},
      {" /tmp/x ", " /tmp/x /data.xls"},
      {"", "/data.xls"},
      {"/tmp/导出", "/tmp/导出/data.xls"},
      {"/tmp/out_søren_✓", "/tmp/out_søren_✓/data.xls"},
  };
  for (const auto& [folder, path] : cases) EXPECT_EQ(ExportTargetPath(folder), path);
}

// Folder names hold characters that GBK lacks; a look-alike folder, named as
// those characters would come back from GBK, stays untouched.
TEST_F(ExcelExportTest, FoldersNamedOutsideGbkAreWrittenAsNamed) {
  // Each name mixes characters that may lack a GBK form, and one also contains a space.
  const std::vector<std::string> folders = {"导出 文件", "out_søren_✓", "Straße ñ 한글"};
  ResultTable table;
  AppendRows(table, {{u"1", u"群"}});
  for (const std::string& name : folders) {
    const std::string folder = folder_ + "/" + name;
    // Round-tripping the name through GBK changes every character GBK lacks. Creating that
    // look-alike folder too means an export that went through a GBK form of the path would land
    // there and leave the real folder empty. When GBK covers the whole name, lookAlike equals
    // folder, and the emptiness check below is skipped.
    const std::string lookAlike = folder_ + "/" + text::GbkToUtf8(text::Utf8ToGbk(name));
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(lookAlike);
    std::string error;
    ASSERT_TRUE(ExportToExcel(ExportTargetPath(folder), ExportTitles(), table, &error))
        << name << ": " << error;
    const XlsContents contents = ReadXls(folder + "/data.xls");
    EXPECT_EQ(contents.failure, "") << name;
    EXPECT_TRUE(contents.Cell(0, 1, 1).value == u"群") << name;
    if (lookAlike != folder) {
      EXPECT_TRUE(std::filesystem::is_empty(lookAlike)) << name;
    }
  }
}

TEST_F(ExcelExportTest, ExportingAgainReplacesTheWorkbook) {
  // Two exports in turn to the same target. The second must replace the first's content, and at
  // the end the folder must hold only data.xls, with no temporary or leftover files.
  for (const std::u16string name : {u"第一次", u"第二次"}) {
    ResultTable table;
    AppendRows(table, {{u"1", name}});
    const XlsContents contents = ExportAndRead(table);
    EXPECT_EQ(contents.sheets[0].rows, 2);
    EXPECT_TRUE(contents.Cell(0, 1, 1).value == name);
  }
  EXPECT_EQ(FolderNames(folder_), std::vector<std::string>{"data.xls"});
}

TEST_F(ExcelExportTest, ExportThatCannotWriteSaysWhy) {
  // Directories named like the targets, so replacing them fails with "Is a directory".
  std::filesystem::create_directories(folder_ + "/occupied/data.xls");
  std::filesystem::create_directories(folder_ + "/occupied/data.xlsx");
  struct Case {
    const char* what;
    std::string folder;
    WorkbookFormat format;
    std::string reason;
  };
  // Each reason pairs a phrase naming the step that failed with the system's error text; a missing
  // folder, for example, gives "No such file or directory".
  const std::vector<Case> cases = {
      {"missing folder", folder_ + "/missing", WorkbookFormat::Xls,
       "cannot create a file in the folder: No such file or directory"},
      {"a folder named data.xls", folder_ + "/occupied", WorkbookFormat::Xls,
       "cannot replace the earlier file: Is a directory"},
      {"missing folder, xlsx", folder_ + "/missing", WorkbookFormat::Xlsx,
       "cannot create a file in the folder: No such file or directory"},
      {"a folder named data.xlsx", folder_ + "/occupied", WorkbookFormat::Xlsx,
       "cannot replace the earlier file: Is a directory"},
  };
  ResultTable table;
  AppendRows(table, {{u"1"}});
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ExportToExcel(ExportTargetPath(c.folder, c.format), ExportTitles(), table, &error,
                               c.format))
        << c.what;
    EXPECT_EQ(error, c.reason) << c.what;
  }
  // The failed exports left both blocking directories in place under their own names.
  EXPECT_EQ(FolderNames(folder_ + "/occupied"),
            (std::vector<std::string>{"data.xls", "data.xlsx"}));
}

// A write that fails half way (here: past the file size limit, as a full disk
// would) leaves the earlier workbook as it was and no temporary file behind.
TEST_F(ExcelExportTest, FailedWriteKeepsTheEarlierWorkbook) {
  struct Case {
    WorkbookFormat format;
    const char* name;
    const char* reason;
  };
  const Case cases[] = {
      {WorkbookFormat::Xls, "data.xls", "cannot write the file: File too large"},
      {WorkbookFormat::Xlsx, "data.xlsx",
       "cannot write the workbook: xl/worksheets/sheet1.xml came out short"},
  };
  // For each format, a small workbook is exported first, then the table grows and a second export
  // runs under a file size limit, so it fails part way through.
  for (const Case& c : cases) {
    const std::string target = ExportTargetPath(folder_, c.format);
    ResultTable table;
    AppendRows(table, {{u"1", u"旧的"}});
    std::string error;
    ASSERT_TRUE(ExportToExcel(target, ExportTitles(), table, &error, c.format)) << error;
    const std::string earlier = ReadWhole(target);

    // 38 more rows, each with a 20000-character text, to push the second write past the limit set
    // below.
    for (int r = 2; r < 40; ++r) AppendRows(table, {{u"2", std::u16string(20000, u'新')}});
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // A soft limit of 8192 bytes on any file this process writes. A write past it fails with
    // EFBIG, "File too large", standing in for a full disk.
    small.rlim_cur = 8192;
    // By default, going past RLIMIT_FSIZE raises SIGXFSZ, which ends the process. Ignoring the
    // signal makes the write return an error instead. The handler is swapped before the limit is
    // lowered.
    const sighandler_t savedHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool exported = ExportToExcel(target, ExportTitles(), table, &error, c.format);
    // The limit and the handler are restored right after the export, before any assertion, so an
    // early return from a failed ASSERT cannot leave them in place for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedHandler);

    EXPECT_FALSE(exported) << c.name;
    EXPECT_EQ(error, c.reason) << c.name;
    // The earlier workbook is still byte for byte what it was before the failed export.
    EXPECT_EQ(ReadWhole(target), earlier) << c.name;
    // Only the target's own name is left in the folder, so no temporary file survives the failure.
    EXPECT_EQ(FolderNames(folder_), std::vector<std::string>{c.name});
    // Removed so the next case starts from an empty folder and its FolderNames check sees only its
    // own file.
    std::filesystem::remove(target);
  }
}

// ReadTableFile returns cell texts as UTF-8, so the expected wide texts are converted for
// comparison.
std::string Utf8(const std::u16string& wide) { return text::FromWide(wide, text::CodePage::Utf8); }

// Expects sheet row `row` of an .xlsx read back to hold `expected`: texts in
// text cells, empty texts as blank cells, all with the text format.
void ExpectXlsxRow(const zv::testing::TableSheet& sheet, int row, const WideRow& expected) {
  for (int k = 0; k < kColumnCount; ++k) {
    SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(k));
    EXPECT_EQ(sheet.rows.at(row).at(k), Utf8(expected[k]));
    EXPECT_EQ(sheet.formats.at(row).at(k), "@");
    // When read back from .xlsx, an empty cell has type "n" and a non-empty one type "s"; both
    // must carry the "@" format.
    EXPECT_EQ(sheet.types.at(row).at(k), expected[k].empty() ? "n" : "s");
  }
}

// Texts a spreadsheet would take for something else stay texts, cell for
// cell; a text past the cell limit is cut there.
TEST_F(ExcelExportTest, XlsxHoldsEveryCellAsText) {
  // A text meant to run past the per-cell limit kXlsxCellMaxChars.
  const std::u16string tooLong(40000, u'长');
  // Row 1 holds texts a spreadsheet could take for a formula, a number or a date, plus a control
  // character, an escape-like "_x0041_", a line break and a tab. Each must come back unchanged as
  // a text cell.
  std::vector<WideRow> rows = {
      {u"1", u"深圳程序员交流群", u"http://127.0.0.1/group/1001.html", u"微信群", u"=1+1", u"00123",
       u"2023-05-01", u"control \u0001 character", u"_x0041_", u"line\r\nbreak\ttab", tooLong,
       u"采集完成"},
      {u"2"},
  };
  ResultTable table;
  AppendRows(table, rows);
  const std::string path = ExportTargetPath(folder_, WorkbookFormat::Xlsx);
  std::string error;
  ASSERT_TRUE(ExportToExcel(path, ExportTitles(), table, &error, WorkbookFormat::Xlsx)) << error;

  const zv::testing::TableFile file = zv::testing::ReadTableFile("xlsx", path);
  ASSERT_EQ(file.failure, "");
  ASSERT_EQ(file.sheets.size(), 1u);
  EXPECT_EQ(file.sheets[0].name, "Sheet1");
  EXPECT_EQ(file.sheets[0].rowCount, 3);
  // The expected long text is cut to kXlsxCellMaxChars, where the writer cuts it.
  rows[0][10].resize(kXlsxCellMaxChars);
  ExpectXlsxRow(file.sheets[0], 0, kTitles);
  for (int r = 0; r < 2; ++r) ExpectXlsxRow(file.sheets[0], r + 1, rows[r]);
  EXPECT_EQ(FolderNames(folder_), std::vector<std::string>{"data.xlsx"});
}

// 70000 data rows plus the header make 70001 rows on one sheet; unlike the .xls export, .xlsx has
// no 65536-row split.
TEST_F(ExcelExportTest, XlsxTakesMoreThan65536RowsOnOneSheet) {
  constexpr int kRows = 70000;
  ResultTable table;
  for (int r = 0; r < kRows; ++r) {
    table.AppendRow([](int index, harvest::Row& cells) {
      cells[static_cast<int>(ResultColumn::Id)] = std::to_string(index + 1);
    });
  }
  const std::string path = ExportTargetPath(folder_, WorkbookFormat::Xlsx);
  std::string error;
  ASSERT_TRUE(ExportToExcel(path, ExportTitles(), table, &error, WorkbookFormat::Xlsx)) << error;
  // With the selection "0,1,-1", the rows come back packed at indexes 0, 1 and 2, so index 2 below
  // is the sheet's last row, ID 70000.
  const zv::testing::TableFile file = zv::testing::ReadTableFile("xlsx", path, "0,1,-1");
  ASSERT_EQ(file.failure, "");
  ASSERT_EQ(file.sheets.size(), 1u);
  EXPECT_EQ(file.sheets[0].rowCount, kRows + 1);
  ExpectXlsxRow(file.sheets[0], 0, kTitles);
  ExpectXlsxRow(file.sheets[0], 1, WideRow{u"1"});
  ExpectXlsxRow(file.sheets[0], 2, WideRow{u"70000"});
}

}  // namespace
}  // namespace zv::app
