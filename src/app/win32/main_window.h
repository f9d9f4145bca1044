// MainWindow (Win32): the program's working window on Windows, drawn with the
// system's own controls at the places and sizes the layout fixes, in pixels
// at 96 dpi and scaled for the monitor's dpi. The user types or loads
// keywords, sets the run options, starts and stops harvest runs, watches the
// result list fill and exports it. Every control has its ControlId.
//
// Thread rule: a window-thread object. Engine threads reach it only through
// the settings mirror (read at once), the run view (writes posted to the
// window with their run token) and the table's notice batch (one posted
// notice per batch of changes); the list view's cells and tips are read
// from the row snapshots the window keeps, never from the table. Keyword
// files are read and data.xls is written on threads of their own, whose
// outcomes are posted back. Destroying it stops the engine and waits for the
// engine's threads first.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <memory>
#include <string>

#include "app/keyword_file.h"
#include "app/off_thread_work.h"
#include "app/progress_display.h"
#include "app/settings_mirror.h"
#include "app/shown_rows.h"
#include "app/table_notice_batch.h"
#include "app/win32/result_tips.h"
#include "harvest/harvest_engine.h"

namespace zv::app::win32 {

class MainWindow {
 public:
  // `siteLabel`: what the status bar's last part says of the harvested site.
  MainWindow(harvest::EngineConfig config, std::wstring siteLabel);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window, centred on its monitor, and shows it. False when
  // Windows refuses.
  bool Open(HINSTANCE instance, int show);

 private:
  class RunView;

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void BuildControls();
  void PlaceControls(UINT dpi);
  void BuildResultColumns(UINT dpi);
  void StartEngine(harvest::EngineConfig config);
  void CentreOnMonitor();
  void ShowTableNotice();
  void ShowRunProgress();
  void ShowResultCell(NMLVDISPINFOW& info);
  std::wstring CellText(int row, int column) const;

  void Command(int id, int notification);
  void SettingChanged(int id);
  void ImportKeywords();
  void LoadKeywordFile(const std::wstring& path);
  void ShowKeywordFile(const KeywordFileRead& read, const std::wstring& path);
  void LoadDroppedFile(HDROP drop);
  void ChooseExportFolder();
  void Export();
  void StartWorkbookExport(const std::wstring& folder);
  void WorkbookExportFinished(const std::string& error);

  HWND Control(int id) const { return GetDlgItem(window_, id); }
  std::wstring ControlText(int id) const;
  void SetControlText(int id, const std::wstring& text);

  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  std::wstring siteLabel_;
  std::wstring lastKeywordFile_;
  std::wstring cellText_;             // the text the list view asked for last
  ProgressDisplay progress_;          // what the status bar's progress part shows
  ShownRows shown_;                   // the list view's rows
  int shownSearchFailures_ = 0;       // failed search pages the progress tip names
  std::unique_ptr<ResultTips> tips_;  // from the window's creation to its destruction

  // Destroyed in reverse order: the engine first, then the adapters it
  // calls, then the table they read.
  harvest::ResultTable table_;
  TableNoticeBatch batch_{0};
  SettingsMirror settings_;
  std::unique_ptr<RunView> view_;
  std::unique_ptr<harvest::HarvestEngine> engine_;
  // Reading keyword files and writing data.xls, off the window thread; the
  // writing reads the table, so both are destroyed (and joined) before it.
  std::unique_ptr<OffThreadWork> keywordReads_;
  std::unique_ptr<OffThreadWork> workbookExport_;
  harvest::EngineConfig config_;  // until the window is created
};

}  // namespace zv::app::win32
