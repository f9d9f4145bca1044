#include "app/table_text.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "app/tsv_field.h"
#include "text/codepage.h"

namespace zv::app {

namespace {

using harvest::ResultColumn;

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::string TsvField(const std::string& utf8) { return EscapeTsvField(utf8); }

std::string CsvField(const std::string& utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
  std::string quoted = "\"";
  for (const char c : utf8) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

ResultColumn Column(int index) { return static_cast<ResultColumn>(index); }

// One line of twelve fields, each made by `field` from the UTF-8 text of a
// GBK cell.
void WriteRecord(std::ostream& out, const harvest::Row& cells,
                 std::string (*field)(const std::string&), char separator,
                 std::string_view lineEnd) {
  for (int k = 0; k < harvest::kColumnCount; ++k) {
    if (k) out << separator;
    out << field(text::GbkToUtf8(cells[k]));
  }
  out << lineEnd;
}

// The titles, then every row as it stands (one snapshot per row, read once).
void WriteSeparated(const harvest::ResultTable& table, std::ostream& out,
                    std::string (*field)(const std::string&), char separator,
                    std::string_view lineEnd) {
  harvest::Row titles;
  for (int k = 0; k < harvest::kColumnCount; ++k) titles[k] = harvest::ColumnTitle(Column(k));
  WriteRecord(out, titles, field, separator, lineEnd);
  for (const harvest::RowSnapshot& row : table.Rows())
    WriteRecord(out, row->cells, field, separator, lineEnd);
}

void WriteJsonLines(const harvest::ResultTable& table, std::ostream& out) {
  const int rows = table.RowCount();
  for (int r = 0; r < rows; ++r) {
    nlohmann::ordered_json object;
    for (int k = 0; k < harvest::kColumnCount; ++k) {
      object[std::string(ColumnName(Column(k)))] = text::GbkToUtf8(table.GetCell(r, Column(k)));
    }
    // The conversion gives valid UTF-8; were it ever not, U+FFFD, not a throw.
    out << object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  }
}

}  // namespace

std::string_view ColumnName(ResultColumn column) {
  static constexpr std::array<std::string_view, harvest::kColumnCount> kNames = {
      "Id",   "Name",   "Url",  "Source",   "Description", "Industry",
      "Time", "Region", "Tags", "WechatId", "QrImage",     "Status",
  };
  return kNames[static_cast<int>(column)];
}

void WriteTableText(const harvest::ResultTable& table, TableTextFormat format, std::ostream& out) {
  switch (format) {
    case TableTextFormat::Tsv:
      WriteSeparated(table, out, TsvField, '\t', "\n");
      break;
    case TableTextFormat::Csv:
      out << kUtf8ByteOrderMark;
      WriteSeparated(table, out, CsvField, ',', "\r\n");
      break;
    case TableTextFormat::Jsonl:
      WriteJsonLines(table, out);
      break;
  }
}

}  // namespace zv::app
