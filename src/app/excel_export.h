// ExportToExcel: saves the result table as a workbook, every cell a text cell
// with the text number format "@": data.xls (Excel 97-2003, our own writer)
// or data.xlsx (Office Open XML, libxlsxwriter).
//
// Sheet layout: row 1 holds the header titles, then one sheet row per table
// row. An .xls sheet holds at most 65535 table rows below its header, an
// .xlsx sheet 1048575; further rows go on to "Sheet2", "Sheet3", ..., each
// again headed by the titles.
//
// Runs on whichever thread calls it (the window's export thread, the command
// line's main thread). The table may be written by a harvest meanwhile:
// the row count is taken once, each cell is read with one GetCell, and rows
// removed by a clearing during the export read as empty cells.
#pragma once

#include <string>
#include <vector>

#include "harvest/result_table.h"
#include "text/text.h"

namespace zv::app {

using text::Text;

// The export's own twelve column titles (GBK), in column order.
const std::vector<Text>& ExportTitles();

enum class WorkbookFormat { Xls, Xlsx };

// The export folder followed by "/data.xls" (or "/data.xlsx"), the folder
// taken unchanged: a folder ending in "/" gives a doubled separator, which
// the file system reads as one. Folder and path are file-system paths, as the
// file system names them (UTF-8 bytes here), never GBK texts.
std::string ExportTargetPath(const std::string& folder,
                             WorkbookFormat format = WorkbookFormat::Xls);

// Writes the workbook to the file-system path `path`: one column per title,
// cells of column k read from table column k.
// The file is written beside `path` and renamed over it, so an earlier file
// survives a failed export. Before each table row it calls
// PumpPendingMessages. On failure returns false and, when `error` is given,
// sets it to the reason (ASCII).
bool ExportToExcel(const std::string& path, const std::vector<Text>& titles,
                   const harvest::ResultTable& table, std::string* error,
                   WorkbookFormat format = WorkbookFormat::Xls);

// A window's export: data.xls with the export's titles into `folder` (a
// file-system path). Returns why it failed (ASCII); empty after a success.
std::string ExportDataXls(const std::string& folder, const harvest::ResultTable& table);

}  // namespace zv::app
