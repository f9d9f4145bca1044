#include "app/cli/cli_ports.h"

#include <iostream>

#include "text/codepage.h"

namespace zv::app::cli {

namespace {

constexpr const char* kEraseToLineEnd = "\x1b[K";

std::string EscapeCell(const text::Text& gbk) {
  std::string out;
  for (const char c : text::GbkToUtf8(gbk)) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

void StderrView::ShowStatus(const harvest::RunTokenPtr&, const text::Text& text) {
  std::lock_guard lock(mutex_);
  WriteLine(text::GbkToUtf8(text));
}

void StderrView::ShowNotice(const text::Text& text, const text::Text& title) {
  std::lock_guard lock(mutex_);
  noticeShown_ = true;
  WriteLine(text::GbkToUtf8(title) + ": " + text::GbkToUtf8(text));
}

void StderrView::Note(const std::string& line) {
  std::lock_guard lock(mutex_);
  WriteLine(line);
}

// Back to the line's start, the line itself, then the rest of the old one
// erased.
void StderrView::ShowProgress(const std::string& line) {
  std::lock_guard lock(mutex_);
  std::cerr << '\r' << line << kEraseToLineEnd << std::flush;
  progressShown_ = true;
}

void StderrView::EndProgress() {
  std::lock_guard lock(mutex_);
  ClearProgress();
}

void StderrView::WriteLine(const std::string& line) {
  ClearProgress();
  std::cerr << line << std::endl;
}

void StderrView::ClearProgress() {
  if (!progressShown_) return;
  std::cerr << '\r' << kEraseToLineEnd << std::flush;
  progressShown_ = false;
}

bool StderrView::NoticeShown() const {
  std::lock_guard lock(mutex_);
  return noticeShown_;
}

void PrintTsv(const harvest::ResultTable& table, std::ostream& out) {
  for (int column = 0; column < harvest::kColumnCount; ++column) {
    if (column) out << '\t';
    out << EscapeCell(harvest::ColumnTitle(static_cast<harvest::ResultColumn>(column)));
  }
  out << '\n';
  const int rows = table.RowCount();
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < harvest::kColumnCount; ++column) {
      if (column) out << '\t';
      out << EscapeCell(table.GetCell(row, static_cast<harvest::ResultColumn>(column)));
    }
    out << '\n';
  }
}

}  // namespace zv::app::cli
