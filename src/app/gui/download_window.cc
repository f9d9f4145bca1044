/*
 * A fixed-size modal dialog: its start button picks the QR jobs from the table, hands them to a
 * QrDownloader and shows its progress. The downloader's callback runs on the downloader's threads
 * and only queues ShowProgress onto the window thread. There the bar, the counts label and the
 * activity label are updated from each QrProgress. The start button stays disabled until a report
 * marks the run finished. The destructor releases the downloader before the base class deletes the
 * child widgets.
 */
#include "app/gui/download_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "app/download_display.h"
#include "app/gui/control_placement.h"

namespace zv::app {

namespace {

constexpr int kOuterWidth = 400;
constexpr int kOuterHeight = 173;

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

DownloadWindow::DownloadWindow(const harvest::ResultTable& table, QrSelection selection,
                               std::string folder, QWidget* parent)
    : QDialog(parent), table_(table), selection_(selection), target_(folder + "/qr") {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QString());
  setModal(true);

  activityLabel_ = Place<QLabel>(this, "透明标签1", 8, 8, 320, 40);
  activityLabel_->setAttribute(Qt::WA_TranslucentBackground);
  activityLabel_->setWordWrap(true);
  progressBar_ = Place<QProgressBar>(this, "进度条1", 8, 56, 384, 24);
  // A 0..1 range at value 0 shows an empty bar before any download starts.
  progressBar_->setRange(0, 1);
  progressBar_->setValue(0);
  noticeLabel_ = Place<QLabel>(this, "标签1", 16, 96, 248, 32);
  noticeLabel_->setWordWrap(true);
  noticeLabel_->setText(Utf8(kQrNoticeText));
  startButton_ = Place<QPushButton>(this, "按钮_开始下载", 296, 96, 80, 32);
  startButton_->setText(QStringLiteral("开始下载"));
  connect(startButton_, &QPushButton::clicked, this, &DownloadWindow::StartDownload);

  setFixedSize(kOuterWidth, kOuterHeight);
  // Centres the dialog on the primary screen's usable area. Without a screen, the dialog stays
  // where Qt places it.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

DownloadWindow::~DownloadWindow() {
  // Done in the body so it happens before the QDialog destructor deletes the child widgets.
  downloader_.reset();  // cancels what still runs and waits for its threads
}

void DownloadWindow::StartDownload() {
  std::vector<QrJob> jobs = SelectQrJobs(table_, selection_);
  startButton_->setEnabled(false);
  // The maximum is at least 1, so an empty selection gives an empty bar rather than the busy
  // indicator Qt shows for a 0..0 range.
  progressBar_->setRange(0, std::max<int>(1, static_cast<int>(jobs.size())));
  progressBar_->setValue(0);
  activityLabel_->setText(Utf8(kQrStartingText));
  // Only the total is set, so the counts line shows the number of jobs before the first report
  // arrives.
  QrProgress none;
  none.total = static_cast<int>(jobs.size());
  noticeLabel_->setText(Utf8(QrCountsText(none)));
  downloader_ =
      std::make_unique<QrDownloader>(std::move(jobs), target_, [this](const QrProgress& progress) {
        // The progress is copied into the queued call, which runs ShowProgress on the window
        // thread rather than on the downloader's thread.
        QMetaObject::invokeMethod(
            this, [this, progress] { ShowProgress(progress); }, Qt::QueuedConnection);
      });
  downloader_->Start();
}

void DownloadWindow::ShowProgress(const QrProgress& progress) {
  // The bar counts each finished image, saved or failed, against the total set in StartDownload.
  progressBar_->setValue(progress.succeeded + progress.failed);
  noticeLabel_->setText(Utf8(QrCountsText(progress)));
  const std::string activity = QrActivityText(progress, target_);
  if (!activity.empty()) activityLabel_->setText(Utf8(activity));
  // Re-enabled only at the end, so a new run can start after the current one finishes.
  if (progress.finished) startButton_->setEnabled(true);
}

}  // namespace zv::app
