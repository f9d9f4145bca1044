#include "app/table_text.h"

#include <array>
#include <functional>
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

// One line of twelve fields, each made by `field` from the UTF-8 text of
// column k that `cell` gives.
void WriteRecord(std::ostream& out, const std::function<std::string(ResultColumn)>& cell,
                 std::string (*field)(const std::string&), char separator,
                 std::string_view lineEnd) {
  for (int k = 0; k < harvest::kColumnCount; ++k) {
    if (k) out << separator;
    out << field(cell(Column(k)));
  }
  out << lineEnd;
}

void WriteSeparated(const harvest::ResultTable& table, std::ostream& out,
                    std::string (*field)(const std::string&), char separator,
                    std::string_view lineEnd) {
  WriteRecord(
      out, [](ResultColumn column) { return text::GbkToUtf8(harvest::ColumnTitle(column)); }, field,
      separator, lineEnd);
  const int rows = table.RowCount();
  for (int r = 0; r < rows; ++r) {
    WriteRecord(
        out, [&](ResultColumn column) { return text::GbkToUtf8(table.GetCell(r, column)); }, field,
        separator, lineEnd);
  }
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
