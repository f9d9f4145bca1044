// XlsxWorkbook: an Office Open XML workbook (.xlsx) written by libxlsxwriter,
// every cell a text shown with the text number format "@".
//
// Rows go to temporary files beside the workbook as they are set (the
// library's constant-memory mode), so memory stays flat however many rows
// there are; hence each sheet's cells must come row by row, top to bottom.
// Not thread-safe: one thread builds and closes a workbook.
#pragma once

#include <string>
#include <string_view>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace zv::app {

// The limits of one worksheet and cell of an .xlsx workbook.
inline constexpr int kXlsxSheetMaxRows = 1048576;
inline constexpr std::size_t kXlsxCellMaxChars = 32767;

class XlsxWorkbook {
 public:
  // A workbook that Close() writes to the file-system path `path` (which
  // must not exist yet; the temporary files go to its folder). The library
  // opens files through narrow paths: on Windows a UTF-8 path needs a
  // program whose code page is UTF-8 (zorvane-harvest.exe's manifest).
  explicit XlsxWorkbook(const std::string& path);
  // Without Close(), nothing is written.
  ~XlsxWorkbook();
  XlsxWorkbook(const XlsxWorkbook&) = delete;
  XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

  // Starts a new worksheet named `name` (UTF-8, as Excel accepts it, unique
  // in the workbook); the cells set from now on go to it.
  void AddSheet(const std::string& name);

  // Sets the UTF-8 text of cell (row, column), both 0-based, of the sheet
  // added last. A text longer than kXlsxCellMaxChars characters is cut there;
  // an empty text makes a blank cell that still carries the text format.
  // Control characters and texts that look like the format's "_xHHHH_"
  // escapes read back as set.
  // False, and nothing set, when no sheet was added, the cell is past the
  // limits or above the sheet's current row.
  bool SetCell(int row, int column, std::string_view text);

  // Writes the workbook and reads it back whole (every part inflates with the
  // right checksum and every XML part ends as a document must), since the
  // library does not see its own temporary files fail. On failure returns
  // false and sets `error` to the reason (ASCII). Call it once.
  bool Close(std::string* error);

 private:
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* text_ = nullptr;  // the "@" number format
  std::string path_;
  std::string folder_;   // where the library keeps its temporary files
  std::string problem_;  // why the workbook cannot be written, if it cannot
};

}  // namespace zv::app
