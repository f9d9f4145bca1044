// ReadTableFile: what Python's strict readers (csv, json, openpyxl, run by
// /usr/bin/python3 through read_table.py) find in a table file we wrote.
#pragma once

#include <string>
#include <vector>

namespace zv::testing {

using TextGrid = std::vector<std::vector<std::string>>;  // UTF-8 texts by row, then column

struct TableSheet {
  std::string name;
  int rowCount = 0;  // rows in the sheet, also those left out of `rows`
  TextGrid rows;     // the cells' values; numbers and dates as their JSON text
  TextGrid keys;     // jsonl: each object's keys in their order
  TextGrid formats;  // xlsx: each cell's number format
  TextGrid types;    // xlsx: each cell's data type ("s" text, "n" number or blank, ...)
};

struct TableFile {
  std::string failure;  // empty when the reader took the file whole
  std::vector<TableSheet> sheets;
};

// `kind` is "csv", "jsonl" or "xlsx"; for xlsx, `rows` may pick the rows
// read (comma-separated, 0-based, negative ones counting from the end).
TableFile ReadTableFile(const std::string& kind, const std::string& path,
                        const std::string& rows = "");

}  // namespace zv::testing
