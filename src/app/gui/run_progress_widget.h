// RunProgressWidget: the status bar's permanent extra at its right end: a bar
// of the rows done of the rows dispatched and the count of failed pages,
// shown from a run's detail dispatch on (or once a search page failed) and
// kept after it. Its tooltip names the search pages that failed.
//
// Thread rule: window thread only. It shows what it is given and reads
// nothing itself, so it never waits on an engine thread.
#pragma once

#include <QWidget>

#include "app/progress_display.h"

class QLabel;
class QProgressBar;

namespace zv::app {

class RunProgressWidget final : public QWidget {
  Q_OBJECT

 public:
  explicit RunProgressWidget(QWidget* parent = nullptr);

  void Show(const ProgressDisplay& display);
  void SetSearchFailures(const text::Text& failures);

 private:
  QProgressBar* bar_;
  QLabel* failed_;
};

}  // namespace zv::app
