#include "app/table_text.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "app/tsv_field.h"
#include "harvest/utf8_row.h"

namespace zv::app {

namespace {

using harvest::ResultColumn;

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Appends one field of a line, made from a UTF-8 cell.
using FieldAppender = void (*)(std::string_view utf8, std::string& line);

void AppendCsvField(std::string_view utf8, std::string& line) {
  if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
    line += utf8;
    return;
  }
  line += '"';
  for (const char c : utf8) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

ResultColumn Column(int index) { return static_cast<ResultColumn>(index); }

// The UTF-8 cells of `row`: the ones it keeps, when an earlier writer made
// them, else made in `room`.
const harvest::Utf8Row& Utf8Of(const harvest::RowState& row, harvest::Utf8Row& room) {
  if (const harvest::Utf8Row* made = row.Utf8IfMade()) return *made;
  room.Assign(row.cells);
  return room;
}

// One line of twelve fields, each made by `field` from a UTF-8 cell, built
// in `line` and written at once.
void WriteRecord(std::ostream& out, const harvest::Utf8Row& cells, FieldAppender field,
                 char separator, std::string_view lineEnd, std::string& line) {
  line.clear();
  for (int k = 0; k < harvest::kColumnCount; ++k) {
    if (k) line += separator;
    field(cells.Cell(Column(k)), line);
  }
  line += lineEnd;
  out << line;
}

// The titles, then every row as it stood when the writing began.
void WriteSeparated(const harvest::ResultTable& table, std::ostream& out, FieldAppender field,
                    char separator, std::string_view lineEnd) {
  harvest::Row titles;
  for (int k = 0; k < harvest::kColumnCount; ++k) titles[k] = harvest::ColumnTitle(Column(k));
  std::string line;
  WriteRecord(out, harvest::Utf8Row(titles), field, separator, lineEnd, line);
  harvest::Utf8Row room;
  for (const harvest::RowSnapshot& row : table.Rows())
    WriteRecord(out, Utf8Of(*row, room), field, separator, lineEnd, line);
}

void WriteJsonLines(const harvest::ResultTable& table, std::ostream& out) {
  harvest::Utf8Row room;
  for (const harvest::RowSnapshot& row : table.Rows()) {
    const harvest::Utf8Row& cells = Utf8Of(*row, room);
    nlohmann::ordered_json object;
    for (int k = 0; k < harvest::kColumnCount; ++k)
      object[std::string(ColumnName(Column(k)))] = cells.Cell(Column(k));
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
      WriteSeparated(table, out, AppendTsvField, '\t', "\n");
      break;
    case TableTextFormat::Csv:
      out << kUtf8ByteOrderMark;
      WriteSeparated(table, out, AppendCsvField, ',', "\r\n");
      break;
    case TableTextFormat::Jsonl:
      WriteJsonLines(table, out);
      break;
  }
}

}  // namespace zv::app
