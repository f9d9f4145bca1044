/*
 * Builds the fixed-size harvest window from absolutely placed controls and wires them to the
 * harvest engine. The constructor's order matters: controls come first because the run view takes
 * the status bar and collect button, the engine takes the table, settings mirror and run view, and
 * ConnectSettings then pushes each control's current value into the settings mirror once so it
 * starts in step with the window. Buttons go straight to the engine, the keyword loader, the
 * workbook export or a modal download window. A 250 ms timer polls the engine's counters into the
 * status bar's progress widget. Keyword files arrive by drop or the import dialog and come back
 * through the loader's loaded signal.
 */
#include "app/gui/main_window.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <map>
#include <string_view>
#include <utility>

#include "app/gui/control_placement.h"
#include "app/gui/download_window.h"
#include "app/gui/gbk_edge.h"
#include "app/gui/result_cell_delegate.h"

namespace zv::app {

namespace {

using harvest::ResultColumn;
using harvest::TimeFilter;

// How often the status bar's progress extra is brought up to date.
constexpr int kProgressPollMs = 250;

// The rect is unpacked into Place's x, y, width and height; the title is read as UTF-8.
QGroupBox* PlaceGroup(QWidget* parent, const char* name, QRect geometry, const char* title) {
  auto* group = Place<QGroupBox>(parent, name, geometry.x(), geometry.y(), geometry.width(),
                                 geometry.height());
  group->setTitle(QString::fromUtf8(title));
  return group;
}

// Same as PlaceGroup for any control with setText(QString): labels, line edits, push buttons and
// radio buttons.
template <class Control>
Control* PlaceWithText(QWidget* parent, const char* name, QRect geometry, const char* text) {
  auto* control =
      Place<Control>(parent, name, geometry.x(), geometry.y(), geometry.width(), geometry.height());
  control->setText(QString::fromUtf8(text));
  return control;
}

// Refuses typed characters other than the ASCII digits and "-". Editing keys
// and shortcuts (their text is a control character, or none) pass, and so
// does pasted text.
class DigitsAndMinusFilter final : public QObject {
 public:
  using QObject::QObject;

  // Returning true swallows a refused key press so the edit never sees it; every other event takes
  // the normal path.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && IsRefused(static_cast<QKeyEvent*>(event)->text())) {
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // A single printable, disallowed character refuses the whole text. For example, "a" is refused,
  // while Backspace's "\b" is not printable and passes. An empty text passes because the loop
  // never runs.
  static bool IsRefused(const QString& typed) {
    for (const QChar c : typed) {
      const bool allowed =
          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
      if (c.isPrint() && !allowed) return true;
    }
    return false;
  }
};

// The user's desktop folder with a trailing separator; empty when unknown.
QString DesktopFolder() {
  // When the location is unknown this is empty and stays empty, so Export will ask for a folder
  // first.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // For example, ".../Desktop" becomes ".../Desktop/", while ".../Desktop/" is left as it is.
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

// The text without ASCII and ideographic spaces at either end; tabs and line
// breaks stay.
QString TrimSpaces(const QString& shown) {
  // U+3000 is the ideographic space.
  const auto isSpace = [](QChar c) { return c == QChar(u' ') || c == QChar(u'\u3000'); };
  qsizetype first = 0;
  qsizetype end = shown.size();
  while (first < end && isSpace(shown[first])) ++first;
  while (end > first && isSpace(shown[end - 1])) --end;
  return shown.mid(first, end - first);
}

// A path as the folder box shows it, as the file system names it.
std::string NativePath(const QString& shown) { return QFile::encodeName(shown).toStdString(); }

// The first local file among the dropped data; empty when no file was dropped.
QString FirstDroppedFile(const QMimeData* data) {
  if (data == nullptr) return {};
  // URLs that are not local files, such as http links, are skipped, and the first local one wins.
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

}  // namespace

// dialogs_ is filled before anything else because view_ is built on *dialogs_.
MainWindow::MainWindow(harvest::EngineConfig config, std::unique_ptr<WindowDialogs> dialogs)
    : dialogs_(std::move(dialogs)) {
  setWindowTitle(QStringLiteral("Zorvane"));
  // No maximize button is requested; the window also has a fixed size.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The width matches the result list's 968 pixels. The height leaves the status bar at y 568 with
  // its 20 pixels.
  setFixedSize(968, 588);
  // The child edits and the list refuse drops, so dropped files reach dragEnterEvent and dropEvent
  // here.
  setAcceptDrops(true);

  BuildKeywordsGroup();
  BuildRunGroup();
  BuildTimeFilterGroup();
  BuildExportGroup();
  BuildResultList();
  BuildStatusBar();

  // This must follow BuildRunGroup and BuildStatusBar, which create the status bar and collect
  // button it takes.
  view_ = std::make_unique<WindowRunView>(*statusBar_, *collectButton_, *dialogs_);
  // table_, settings_ and view_ are declared before engine_, so they outlive it.
  engine_ = std::make_unique<harvest::HarvestEngine>(table_, settings_, *view_, std::move(config));
  ConnectSettings();
  ConnectCommands();
  WatchRunProgress();

  // ShowKeywordFile replaces the box text, which fires textChanged, so a loaded file reaches
  // settings_ through ConnectSettings' handler.
  keywordLoader_ = std::make_unique<KeywordFileLoader>();
  connect(keywordLoader_.get(), &KeywordFileLoader::loaded, this, &MainWindow::ShowKeywordFile);

  // The export is owned here rather than by a Qt parent. Declared last, it is destroyed first,
  // before the table it reads.
  workbookExport_ = std::make_unique<WorkbookExport>(table_, nullptr);
  connect(workbookExport_.get(), &WorkbookExport::finished, this,
          &MainWindow::WorkbookExportFinished);
  folderBox_->setText(DesktopFolder());
  statusBar_->showMessage(QStringLiteral("准备就绪"));
  // This runs after setFixedSize, so the centred frame has its final size.
  CentreOnScreen();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildKeywordsGroup() {
  QGroupBox* group = PlaceGroup(this, "分组框1", {4, 5, 196, 121}, "关键词(将TXT文档拖拽进来)");
  keywordsBox_ = Place<QPlainTextEdit>(group, "编辑框_关键词", 7, 13, 182, 101);
  keywordsBox_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  keywordsBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The window's drop handlers load the dropped file as keywords.
  keywordsBox_->setAcceptDrops(false);  // dropped files go to the window
}

void MainWindow::BuildRunGroup() {
  QGroupBox* group = PlaceGroup(this, "分组框2", {208, 5, 225, 121}, "采集配置");
  PlaceWithText<QLabel>(group, "透明标签1", {10, 14, 64, 32}, "采集页数：");
  pagesBox_ = PlaceWithText<QLineEdit>(group, "编辑框_采集页数", {80, 20, 30, 19}, "1");
  pagesBox_->setAlignment(Qt::AlignCenter);
  // At most three characters can be entered. The filter lets only digits and "-" be typed, so a
  // text like "-1" can still reach settings_.
  pagesBox_->setMaxLength(3);
  pagesBox_->setAcceptDrops(false);
  // The filter is parented to the edit and dies with it.
  pagesBox_->installEventFilter(new DigitsAndMinusFilter(pagesBox_));
  PlaceWithText<QLabel>(group, "透明标签2", {116, 14, 56, 32}, "线程总数：");
  workerCapList_ = Place<QComboBox>(group, "组合框1", 179, 21, 40, 20);
  workerCapList_->addItems({QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20")});
  // The default cap is "5".
  workerCapList_->setCurrentIndex(0);
  // The style's arrow button would leave "10" and "20" no room at this width.
  workerCapList_->setStyleSheet(
      QStringLiteral("QComboBox { padding-left: 3px; } QComboBox::drop-down { width: 12px; }"));
  collectButton_ = PlaceWithText<QPushButton>(group, "按钮_采集", {23, 50, 72, 24}, "采集");
  stopButton_ = PlaceWithText<QPushButton>(group, "按钮_停止", {121, 50, 72, 24}, "停止");
  importButton_ = PlaceWithText<QPushButton>(group, "按钮_导入", {23, 86, 72, 24}, "导入关键词");
  clearButton_ = PlaceWithText<QPushButton>(group, "按钮_清空", {121, 86, 72, 24}, "清空");
}

void MainWindow::BuildTimeFilterGroup() {
  QGroupBox* group = PlaceGroup(this, "分组框4", {441, 5, 216, 121}, "二维码发布时间");
  struct Choice {
    const char* name;
    QRect geometry;
    const char* text;
    TimeFilter filter;
  };
  // Each radio button's id in the group is its TimeFilter cast to int; filterToggled casts the id
  // back.
  const Choice choices[] = {
      {"单选框_一个月内", {29, 27, 80, 24}, "1个月内", TimeFilter::WithinMonth},
      {"单选框_一周内", {117, 27, 80, 24}, "1周内", TimeFilter::WithinWeek},
      {"单选框_一天内", {29, 66, 80, 24}, "1天内", TimeFilter::WithinDay},
      {"单选框_全部时间", {117, 66, 80, 24}, "全部时间", TimeFilter::AllTime},
  };
  timeFilterGroup_ = new QButtonGroup(this);
  for (const Choice& choice : choices) {
    auto* button = PlaceWithText<QRadioButton>(group, choice.name, choice.geometry, choice.text);
    timeFilterGroup_->addButton(button, static_cast<int>(choice.filter));
  }
  // The default filter is WithinDay.
  timeFilterGroup_->button(static_cast<int>(TimeFilter::WithinDay))->setChecked(true);
}

void MainWindow::BuildExportGroup() {
  QGroupBox* group = PlaceGroup(this, "分组框3", {666, 5, 294, 121}, "导出选项(XLS/GIF)");
  exportOptionGroup_ = new QButtonGroup(this);
  // No ids are given here, so Export tells the options apart by object name. Renaming these
  // objects changes which command runs.
  exportOptionGroup_->addButton(
      PlaceWithText<QRadioButton>(group, "单选框1", {15, 14, 56, 20}, "全部"));
  exportOptionGroup_->addButton(
      PlaceWithText<QRadioButton>(group, "单选框2", {85, 14, 84, 20}, "全部二维码"));
  exportOptionGroup_->addButton(
      PlaceWithText<QRadioButton>(group, "单选框_微信群", {183, 14, 94, 20}, "微信群二维码"));
  exportOptionGroup_->addButton(
      PlaceWithText<QRadioButton>(group, "单选框_个人微信", {15, 37, 94, 20}, "个人二维码"));
  // The first button added, "单选框1", has no entry in Export's download map, so it starts the
  // workbook export.
  exportOptionGroup_->buttons().first()->setChecked(true);
  folderButton_ = PlaceWithText<QPushButton>(group, "按钮_保存路径", {16, 62, 72, 21}, "路径...");
  folderBox_ = Place<QLineEdit>(group, "编辑框_路径", 94, 62, 184, 21);
  folderBox_->setAcceptDrops(false);
  exportButton_ = PlaceWithText<QPushButton>(group, "按钮_导出", {206, 91, 72, 21}, "导出");
}

void MainWindow::BuildResultList() {
  // The model is built before the engine, so its table listener is in place before any writer can
  // start.
  model_ = std::make_unique<ResultTableModel>(table_);
  resultList_ = Place<QTableView>(this, "超级列表框1", 0, 130, 968, 441);
  resultList_->setModel(model_.get());
  resultList_->setItemDelegate(new ResultCellDelegate(resultList_));
  resultList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  resultList_->setSelectionMode(QAbstractItemView::SingleSelection);
  resultList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  resultList_->setSortingEnabled(false);
  resultList_->setShowGrid(true);
  resultList_->setWordWrap(false);
  resultList_->setAcceptDrops(false);
  QHeaderView* rows = resultList_->verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setMinimumSectionSize(1);
  // Rows have a fixed height of the font height plus 6 pixels.
  rows->setDefaultSectionSize(resultList_->fontMetrics().height() + 6);
  QHeaderView* columns = resultList_->horizontalHeader();
  columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  columns->setHighlightSections(false);
  columns->setSectionsClickable(false);
  columns->setStretchLastSection(false);
  columns->setMinimumSectionSize(0);
  // Each of the kColumnCount columns gets its width from harvest::ColumnWidth.
  for (int column = 0; column < harvest::kColumnCount; ++column) {
    resultList_->setColumnWidth(column, harvest::ColumnWidth(static_cast<ResultColumn>(column)));
  }
}

void MainWindow::BuildStatusBar() {
  // The bar is placed by hand like the other controls, with no layout.
  statusBar_ = Place<QStatusBar>(this, "状态条1", 0, 568, 968, 20);
  statusBar_->setSizeGripEnabled(false);
  // The list ends at y 571 (130 + 441), 3 pixels into the bar at 568, so raising keeps the bar
  // drawn on top.
  statusBar_->raise();
  // The progress widget is the first permanent widget; ShowSite's label is added after it.
  runProgress_ = new RunProgressWidget(statusBar_);
  statusBar_->addPermanentWidget(runProgress_);
}

void MainWindow::ShowSite(SiteSource source, const std::string& url,
                          const std::string& profilePath) {
  // The label is created once. Later calls reuse it and overwrite both its text and its tooltip.
  if (siteLabel_ == nullptr) {
    siteLabel_ = new QLabel(statusBar_);
    siteLabel_->setObjectName(QStringLiteral("标签_站点"));
    siteLabel_->setContentsMargins(0, 0, 4, 0);
    statusBar_->addPermanentWidget(siteLabel_);
  }
  const QString address = QString::fromStdString(url);
  // Each case sets the text and tooltip afresh, so the profile suffix below never piles up across
  // calls.
  switch (source) {
    case SiteSource::EmbeddedDemo:
      siteLabel_->setText(QStringLiteral("内置演示站点 ") + address);
      siteLabel_->setToolTip(
          QStringLiteral("未指定站点：采集的是本程序内置的演示目录。\n"
                         "指定真实站点：zorvane --site URL，或设置环境变量 ZORVANE_SITE。"));
      break;
    case SiteSource::CommandLine:
      siteLabel_->setText(QStringLiteral("站点 ") + address);
      siteLabel_->setToolTip(QStringLiteral("站点由命令行 --site 指定。"));
      break;
    case SiteSource::Environment:
      siteLabel_->setText(QStringLiteral("站点 ") + address);
      siteLabel_->setToolTip(QStringLiteral("站点由环境变量 ZORVANE_SITE 指定。"));
      break;
  }
  if (profilePath.empty()) return;
  // The profile path is taken as local 8-bit text. The label shows only its file name, while the
  // tooltip shows the full path.
  const QString profile = QString::fromLocal8Bit(profilePath.c_str());
  siteLabel_->setText(siteLabel_->text() + QStringLiteral("  配置 ") +
                      QFileInfo(profile).fileName());
  siteLabel_->setToolTip(siteLabel_->toolTip() + QStringLiteral("\n站点配置文件：") + profile);
}

void MainWindow::ConnectSettings() {
  // The handlers are kept as named lambdas so each can also be called once after connecting,
  // seeding settings_ with the values the controls start with.
  const auto keywordsChanged = [this] {
    settings_.SetKeywords(KeywordsFromBox(keywordsBox_->toPlainText()));
  };
  const auto pagesChanged = [this](const QString& pages) { settings_.SetPages(ToGbk(pages)); };
  // idToggled fires for the button being unchecked as well as the one being checked; only the
  // checked one is recorded.
  const auto filterToggled = [this](int filter, bool checked) {
    if (checked) settings_.SetFilter(static_cast<TimeFilter>(filter));
  };
  const auto workerCapChanged = [this](const QString& cap) { settings_.SetWorkerCap(ToGbk(cap)); };
  connect(keywordsBox_, &QPlainTextEdit::textChanged, this, keywordsChanged);
  connect(pagesBox_, &QLineEdit::textChanged, this, pagesChanged);
  connect(timeFilterGroup_, &QButtonGroup::idToggled, this, filterToggled);
  connect(workerCapList_, &QComboBox::currentTextChanged, this, workerCapChanged);
  keywordsChanged();
  pagesChanged(pagesBox_->text());
  // The checked id here is WithinDay's, set by BuildTimeFilterGroup.
  filterToggled(timeFilterGroup_->checkedId(), true);
  workerCapChanged(workerCapList_->currentText());
}

void MainWindow::ConnectCommands() {
  connect(collectButton_, &QPushButton::clicked, this, [this] { engine_->Collect(); });
  connect(stopButton_, &QPushButton::clicked, this, [this] { engine_->Stop(); });
  connect(importButton_, &QPushButton::clicked, this, &MainWindow::ImportKeywords);
  // Clear only empties the table's rows; the keywords and options are left as they are.
  connect(clearButton_, &QPushButton::clicked, this, [this] { table_.ClearRows(); });
  connect(folderButton_, &QPushButton::clicked, this, &MainWindow::ChooseExportFolder);
  connect(exportButton_, &QPushButton::clicked, this, &MainWindow::Export);
}

void MainWindow::WatchRunProgress() {
  // The timer is parented to the window and never stopped, so polling lasts for the window's whole
  // life.
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &MainWindow::ShowRunProgress);
  timer->start(kProgressPollMs);
}

// The display is refreshed on every tick.
void MainWindow::ShowRunProgress() {
  const harvest::RunProgress::Counts counts = engine_->Progress();
  runProgress_->Show(ProgressDisplayOf(counts));
  // The failure tooltip is rebuilt only when the failed-page count changes. For example, a count
  // that stays at 2 over many ticks builds it once, and a drop back to 0 rebuilds it.
  if (counts.searchPagesFailed == shownSearchFailures_) return;
  shownSearchFailures_ = counts.searchPagesFailed;
  runProgress_->SetSearchFailures(SearchFailuresText(table_.SearchFailures()));
}

void MainWindow::CentreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen, the window stays where it was placed.
  if (screen == nullptr) return;
  // The frame includes the title bar, so the whole window, not just its client area, is centred.
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // A drag is accepted only when it carries a local file, so other drags show as refused.
  if (!FirstDroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// Only the first of several dropped files is loaded.
void MainWindow::dropEvent(QDropEvent* event) {
  const QString path = FirstDroppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  LoadKeywordFile(path);
}

void MainWindow::ImportKeywords() {
  // The dialog opens at the last chosen file. An empty answer, such as a cancel, changes nothing.
  const QString path = dialogs_->ChooseKeywordFile(lastKeywordFile_);
  if (path.isEmpty()) return;
  lastKeywordFile_ = path;
  LoadKeywordFile(path);
}

// The result comes back through the loaded signal, which the constructor connects to
// ShowKeywordFile.
void MainWindow::LoadKeywordFile(const QString& path) { keywordLoader_->Load(path); }

// A file that cannot be read empties the box; one over the read limit leaves
// the box as it is and says why.
void MainWindow::ShowKeywordFile(const KeywordFileRead& read, const QString& path) {
  if (read.tooLarge) {
    dialogs_->ShowNotice(QStringLiteral("提示"),
                         QStringLiteral("关键词文件超过 16 MiB，未读取：%1").arg(path),
                         QMessageBox::Warning);
    return;
  }
  // An absent text becomes "", which empties the box. The change then reaches settings_ through
  // textChanged.
  keywordsBox_->setPlainText(FromGbk(read.text.value_or("")));
}

void MainWindow::ChooseExportFolder() {
  // The chosen folder is trimmed of spaces at both ends; an empty answer empties the box.
  folderBox_->setText(TrimSpaces(dialogs_->ChooseFolder(QStringLiteral("保存路径"))));
}

void MainWindow::Export() {
  // Only an empty box is refused. A folder typed by hand is not trimmed, so a box of spaces passes
  // this check.
  if (folderBox_->text().isEmpty()) {
    dialogs_->ShowNotice(QStringLiteral("提示"), QStringLiteral("请先选择要保存的路径"),
                         QMessageBox::NoIcon);
    return;
  }
  // The signal goes out before the option is read, so it is emitted even when no option is
  // checked.
  emit exportRequested();
  const QAbstractButton* option = exportOptionGroup_->checkedButton();
  if (!option) return;
  // The map is keyed by radio-button object name. A checked button missing from it falls through
  // to the workbook export.
  static const std::map<QString, QrSelection> kDownloads = {
      {QStringLiteral("单选框2"), QrSelection::All},
      {QStringLiteral("单选框_微信群"), QrSelection::Groups},
      {QStringLiteral("单选框_个人微信"), QrSelection::Personal},
  };
  const auto download = kDownloads.find(option->objectName());
  if (download == kDownloads.end()) {
    StartWorkbookExport();
    return;
  }
  // exec() blocks in a modal loop until the download window closes.
  DownloadWindow window(table_, download->second, NativePath(folderBox_->text()), this);
  window.exec();
}

void MainWindow::StartWorkbookExport() {
  // While an export runs, further requests do nothing; the button is also disabled until
  // WorkbookExportFinished.
  if (workbookExport_->Running()) return;  // one export at a time
  exportButton_->setEnabled(false);
  workbookExport_->Start(NativePath(folderBox_->text()));
}

void MainWindow::WorkbookExportFinished(const QString& error) {
  exportButton_->setEnabled(true);
  // An empty error means success and leaves the status bar message as it is.
  if (!error.isEmpty()) statusBar_->showMessage(QStringLiteral("导出失败：") + error);
}

}  // namespace zv::app
