/*
 * Writes engine status texts, notices and the front end's own notes to stderr as UTF-8 lines, plus
 * one progress line redrawn in place. Every public method takes the mutex first, and each plain
 * line clears a shown progress line before it is written, so the two never share a line.
 */
#include "app/cli/cli_ports.h"

#include <iostream>

#include "text/codepage.h"

namespace zv::app::cli {

namespace {

// Erases from the cursor to the line's end, so a shorter line leaves no tail of a longer one.
constexpr const char* kEraseToLineEnd = "\x1b[K";

}  // namespace

void StderrView::ShowStatus(const harvest::RunTokenPtr&, const text::Text& text) {
  MutexLock lock(mutex_);
  WriteLine(text::GbkToUtf8(text));
}

void StderrView::ShowNotice(const text::Text& text, const text::Text& title) {
  MutexLock lock(mutex_);
  // main reads this through NoticeShown() and then ends with the usage status.
  noticeShown_ = true;
  WriteLine(text::GbkToUtf8(title) + ": " + text::GbkToUtf8(text));
}

void StderrView::Note(const std::string& line) {
  MutexLock lock(mutex_);
  WriteLine(line);
}

// Back to the line's start, the line itself, then the rest of the old one
// erased.
void StderrView::ShowProgress(const std::string& line) {
  MutexLock lock(mutex_);
  std::cerr << '\r' << line << kEraseToLineEnd << std::flush;
  progressShown_ = true;
}

void StderrView::EndProgress() {
  MutexLock lock(mutex_);
  ClearProgress();
}

void StderrView::WriteLine(const std::string& line) {
  ClearProgress();
  std::cerr << line << std::endl;
}

void StderrView::ClearProgress() {
  // With no progress line drawn, nothing is written, so plain output gains no stray carriage
  // returns.
  if (!progressShown_) return;
  std::cerr << '\r' << kEraseToLineEnd << std::flush;
  progressShown_ = false;
}

bool StderrView::NoticeShown() const {
  MutexLock lock(mutex_);
  return noticeShown_;
}

}  // namespace zv::app::cli
