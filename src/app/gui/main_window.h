// MainWindow: the program's working window. The user types or loads keywords,
// sets the run options, starts and stops harvest runs, watches the result
// table fill and exports it. Controls carry their names as object names
// ("按钮_采集", "编辑框_关键词", ...).
//
// Thread rule: a window-thread object. Engine threads reach it only through
// its adapters (settings mirror, run view, table model). Destroying the window
// first stops its engine and waits for the engine's threads, so no thread
// outlives the table and adapters it writes to.
#pragma once

#include <QWidget>
#include <memory>

#include "app/gui/keyword_file_loader.h"
#include "app/gui/result_table_model.h"
#include "app/gui/run_progress_widget.h"
#include "app/settings_mirror.h"
#include "app/gui/window_dialogs.h"
#include "app/gui/window_run_view.h"
#include "app/gui/workbook_export.h"
#include "app/harvest_site.h"
#include "harvest/harvest_engine.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTableView;

namespace zv::app {

class MainWindow final : public QWidget {
  Q_OBJECT

 public:
  MainWindow(harvest::EngineConfig config, std::unique_ptr<WindowDialogs> dialogs);
  ~MainWindow() override;

  harvest::ResultTable& Table() { return table_; }

  // Names the harvested site in a permanent label at the right of the status
  // bar, and beside it the site profile's file when one was chosen (empty
  // `profilePath`: the built-in profile); its tooltip says where the site
  // came from and how to choose another.
  void ShowSite(SiteSource source, const std::string& url, const std::string& profilePath = {});

 signals:
  // Emitted by the export command once the export folder is known not to be
  // empty, before the command starts the workbook export or opens the
  // download window itself; nothing is started by this signal.
  void exportRequested();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildKeywordsGroup();
  void BuildRunGroup();
  void BuildTimeFilterGroup();
  void BuildExportGroup();
  void BuildResultList();
  void BuildStatusBar();
  void ConnectSettings();
  void ConnectCommands();
  void WatchRunProgress();
  void CentreOnScreen();

  // Polls the run started last: engine counters only, never a lock an
  // engine thread may hold for long.
  void ShowRunProgress();

  void ImportKeywords();
  void LoadKeywordFile(const QString& path);
  void ShowKeywordFile(const KeywordFileRead& read, const QString& path);
  void ChooseExportFolder();
  void Export();
  void StartWorkbookExport();
  void WorkbookExportFinished(const QString& error);

  std::unique_ptr<WindowDialogs> dialogs_;
  QString lastKeywordFile_;
  std::unique_ptr<KeywordFileLoader> keywordLoader_;

  QPlainTextEdit* keywordsBox_ = nullptr;
  QLineEdit* pagesBox_ = nullptr;
  QComboBox* workerCapList_ = nullptr;
  QPushButton* collectButton_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QPushButton* importButton_ = nullptr;
  QPushButton* clearButton_ = nullptr;
  QButtonGroup* timeFilterGroup_ = nullptr;
  QButtonGroup* exportOptionGroup_ = nullptr;
  QPushButton* folderButton_ = nullptr;
  QLineEdit* folderBox_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QTableView* resultList_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QLabel* siteLabel_ = nullptr;  // made by the first ShowSite
  RunProgressWidget* runProgress_ = nullptr;
  int shownSearchFailures_ = 0;  // failed search pages the progress tooltip names

  // Destroyed in reverse order: the engine first, then the adapters it
  // calls, then the table they read.
  harvest::ResultTable table_;
  SettingsMirror settings_;
  std::unique_ptr<WindowRunView> view_;
  std::unique_ptr<ResultTableModel> model_;
  std::unique_ptr<harvest::HarvestEngine> engine_;
  // Reads the table from its own thread: destroyed (and joined) before it.
  std::unique_ptr<WorkbookExport> workbookExport_;
};

}  // namespace zv::app
