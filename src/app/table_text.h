// The result table as UTF-8 text, in the formats the command line prints:
//   Tsv    a title line, then one line per row; cells separated by TAB, with
//          backslash, TAB, CR and LF inside a cell written as \\ \t \r \n.
//   Csv    RFC 4180: a byte-order mark, the title record, one record per row,
//          CRLF after each; a cell holding a comma, quote, CR or LF is quoted,
//          its quotes doubled. Spreadsheets and csv readers take it cell for cell.
//   Jsonl  one JSON object per row and line, no title line: the keys are the
//          column names (Id, Name, Url, ...) in column order, the values the
//          cells as strings, control characters escaped.
//
// Writes every row as it stood when the writing began (the snapshots of
// ResultTable::Rows), so a harvest may go on meanwhile. Any thread.
#pragma once

#include <ostream>
#include <string_view>

#include "harvest/result_table.h"

namespace zv::app {

enum class TableTextFormat { Tsv, Csv, Jsonl };

// The name of a column as a program sees it: "Id", "Name", ..., "Status".
std::string_view ColumnName(harvest::ResultColumn column);

void WriteTableText(const harvest::ResultTable& table, TableTextFormat format, std::ostream& out);

}  // namespace zv::app
