/*
 * Writes the result table into a workbook of either format through one sheet-filling routine.
 * WriteSheets writes the titles, then walks the table rows, starting a new titled sheet whenever
 * one fills. It passes each cell to a SheetSink, whose callbacks target either the .xls writer
 * (cells as UTF-16) or the .xlsx writer (cells as UTF-8). The .xlsx path builds the workbook in
 * the fresh file ReplaceFileBy passes in. The .xls path fills a WorkbookWriter and then calls its
 * Save.
 */
#include "app/excel_export.h"

#include <functional>
#include <string>

#include "app/replace_file.h"
#include "app/workbook.h"
#include "app/xlsx_workbook.h"
#include "text/codepage.h"
#include "text/pump.h"

namespace zv::app {
namespace {

// Converts GBK cell text to UTF-16 for the .xls writer.
std::u16string Wide(const Text& text) { return text::ToWide(text, text::CodePage::Gbk); }

// The text of table cell (row, column); a column the table does not have is empty.
Text TableCell(const harvest::ResultTable& table, int row, std::size_t column) {
  // Titles may outnumber the table's columns. Those extra columns read as empty instead of being
  // cast to a ResultColumn out of range.
  if (column >= static_cast<std::size_t>(harvest::kColumnCount)) return {};
  return table.GetCell(row, static_cast<harvest::ResultColumn>(column));
}

// The sheets of a workbook of one format, as the export fills them.
struct SheetSink {
  // Counts the header row, so each sheet takes sheetMaxRows - 1 table rows.
  int sheetMaxRows;  // the header row included
  std::function<void(const std::string& name)> addSheet;
  std::function<void(int row, int column, const Text& gbk)> setCell;
};

// The titles, then the table's rows in order, on as many sheets as they need.
void WriteSheets(const SheetSink& sink, const std::vector<Text>& titles,
                 const harvest::ResultTable& table) {
  // Suppose sheetMaxRows were 4: three table rows fit per sheet. Rows 0-2 land on Sheet1 rows 1-3,
  // and row 3 opens Sheet2 at sheet row 1.
  const int tableRowsPerSheet = sink.sheetMaxRows - 1;
  const auto startSheet = [&](int number) {
    sink.addSheet("Sheet" + std::to_string(number));
    for (std::size_t k = 0; k < titles.size(); ++k) sink.setCell(0, static_cast<int>(k), titles[k]);
  };
  startSheet(1);
  const int rowCount = table.RowCount();
  for (int r = 0; r < rowCount; ++r) {
    // The r > 0 test keeps Sheet1 from being started twice. Table row r opens sheet r /
    // tableRowsPerSheet + 1, so row 3 with three per sheet opens Sheet2.
    if (r > 0 && r % tableRowsPerSheet == 0) startSheet(r / tableRowsPerSheet + 1);
    text::PumpPendingMessages();
    // The + 1 skips the title row at sheet row 0.
    const int sheetRow = r % tableRowsPerSheet + 1;
    for (std::size_t k = 0; k < titles.size(); ++k)
      sink.setCell(sheetRow, static_cast<int>(k), TableCell(table, r, k));
  }
}

bool ExportXls(const std::string& path, const std::vector<Text>& titles,
               const harvest::ResultTable& table, std::string* error) {
  WorkbookWriter book;
  WriteSheets(
      {kSheetMaxRows,
       [&book](const std::string& name) {
         // Sheet names are "Sheet" plus digits, all ASCII, so widening each byte to a char16_t
         // gives correct UTF-16.
         book.AddSheet(std::u16string(name.begin(), name.end()));
       },
       [&book](int row, int column, const Text& gbk) { book.SetCell(row, column, Wide(gbk)); }},
      titles, table);
  return book.Save(path, error);
}

bool ExportXlsx(const std::string& path, const std::vector<Text>& titles,
                const harvest::ResultTable& table, std::string* error) {
  // ReplaceFileBy supplies the fresh path and collects the reason. The lambda's return value,
  // Close's result, decides whether the export succeeded.
  return ReplaceFileBy(
      path,
      [&](const std::string& freshPath, std::string* reason) {
        XlsxWorkbook book(freshPath);
        WriteSheets({kXlsxSheetMaxRows, [&book](const std::string& name) { book.AddSheet(name); },
                     [&book](int row, int column, const Text& gbk) {
                       book.SetCell(row, column, text::GbkToUtf8(gbk));
                     }},
                    titles, table);
        return book.Close(reason);
      },
      error);
}

}  // namespace

const std::vector<Text>& ExportTitles() {
  // A function-local static: built once on the first call, with thread-safe initialisation since
  // C++11.
  static const std::vector<Text> titles = {
      text::Gbk("ID"),   text::Gbk("群/公众号名称"), text::Gbk("URL"),        text::Gbk("来自"),
      text::Gbk("简介"), text::Gbk("行业"),          text::Gbk("时间"),       text::Gbk("地区"),
      text::Gbk("标签"), text::Gbk("微信号"),        text::Gbk("二维码图片"), text::Gbk("工作状态"),
  };
  return titles;
}

std::string ExportTargetPath(const std::string& folder, WorkbookFormat format) {
  return folder + (format == WorkbookFormat::Xlsx ? "/data.xlsx" : "/data.xls");
}

bool ExportToExcel(const std::string& path, const std::vector<Text>& titles,
                   const harvest::ResultTable& table, std::string* error, WorkbookFormat format) {
  if (format == WorkbookFormat::Xlsx) return ExportXlsx(path, titles, table, error);
  return ExportXls(path, titles, table, error);
}

std::string ExportDataXls(const std::string& folder, const harvest::ResultTable& table) {
  std::string error;
  // Uses the default .xls format. The bool result is not needed, because `error` starts empty and
  // is set only on failure.
  ExportToExcel(ExportTargetPath(folder), ExportTitles(), table, &error);
  return error;
}

}  // namespace zv::app
