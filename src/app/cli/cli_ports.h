// The CLI's side of the engine ports: settings fixed by the command line, a
// view that writes status texts to stderr.
#pragma once

#include <string>

#include "app/cli/cli_options.h"
#include "harvest/run_ports.h"
#include "text/mutex.h"

namespace zv::app::cli {

class FixedSettings : public harvest::RunSettings {
 public:
  explicit FixedSettings(const CliOptions& options) : options_(options) {}
  text::Text KeywordsText() const override { return options_.keywordsText; }
  text::Text PagesText() const override { return options_.pagesText; }
  harvest::TimeFilter Filter() const override { return options_.filter; }
  text::Text WorkerCapText() const override { return options_.threadsText; }

 private:
  const CliOptions options_;
};

// Writes each status text (as UTF-8) to stderr as it changes, the front
// end's own notes, and on request one self-updating progress line below them
// (for a terminal: the line is redrawn in place). Thread-safe.
class StderrView : public harvest::RunView {
 public:
  void ShowStatus(const harvest::RunTokenPtr& token, const text::Text& text) override;
  void SetCollectEnabled(const harvest::RunTokenPtr&, bool) override {}
  void ShowNotice(const text::Text& text, const text::Text& title) override;
  bool NoticeShown() const;

  // A line of the front end's own (UTF-8).
  void Note(const std::string& line);
  // Draws `line` in place of the progress line shown last.
  void ShowProgress(const std::string& line);
  // Removes the progress line, if one is shown.
  void EndProgress();

 private:
  void WriteLine(const std::string& line) REQUIRES(mutex_);
  void ClearProgress() REQUIRES(mutex_);

  mutable Mutex mutex_;
  bool noticeShown_ GUARDED_BY(mutex_) = false;
  bool progressShown_ GUARDED_BY(mutex_) = false;
};

}  // namespace zv::app::cli
