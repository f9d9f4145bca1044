/*
 * Shows a run's progress as a bar and a failure-count label side by side, hidden until a Show with
 * a visible display. Each Show redraws both from the display's values, while the tooltip listing
 * failed search pages is set on its own by SetSearchFailures.
 */
#include "app/gui/run_progress_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>

#include "app/gui/gbk_edge.h"

namespace zv::app {

namespace {

constexpr int kBarWidth = 140;
constexpr int kHeight = 16;  // fits the 20-pixel status bar

}  // namespace

RunProgressWidget::RunProgressWidget(QWidget* parent)
    : QWidget(parent), bar_(new QProgressBar(this)), failed_(new QLabel(this)) {
  setObjectName(QStringLiteral("runProgress"));
  bar_->setObjectName(QStringLiteral("runProgressBar"));
  failed_->setObjectName(QStringLiteral("runFailedCount"));
  bar_->setFixedSize(kBarWidth, kHeight);
  bar_->setAlignment(Qt::AlignCenter);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 4, 0);
  layout->setSpacing(6);
  layout->addWidget(bar_);
  layout->addWidget(failed_);
  // The widget starts hidden, so an idle status bar shows no bar.
  hide();
}

void RunProgressWidget::Show(const ProgressDisplay& display) {
  setVisible(display.visible);
  if (!display.visible) return;
  // A range of 0 to 0 would make the bar a busy indicator.
  bar_->setRange(0, std::max(display.total, 1));
  bar_->setValue(display.done);
  bar_->setFormat(QStringLiteral("%1/%2").arg(display.done).arg(display.total));
  failed_->setText(FromGbk(display.failedText));
}

void RunProgressWidget::SetSearchFailures(const text::Text& failures) {
  setToolTip(FromGbk(failures));
}

}  // namespace zv::app
