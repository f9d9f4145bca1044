// DownloadWindow (Win32): downloads the QR images of the rows the export
// option selects into the "qr" subfolder of the export folder, as the Qt
// window's download window does: 400 x 173 at 96 dpi, an empty caption,
// modal over the main window until closed.
//
// Thread rule: window thread only. Downloads run on the downloader's
// threads; their progress is posted to this window. Closing it cancels what
// still runs and waits for those threads.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/qr_download.h"

namespace zv::app::win32 {

class DownloadWindow {
 public:
  // Shows the window over `owner` and returns when the user has closed it.
  // `folder` is the export folder as a UTF-8 path.
  static void Run(HWND owner, const harvest::ResultTable& table, QrSelection selection,
                  const std::string& folder);

 private:
  DownloadWindow(const harvest::ResultTable& table, QrSelection selection, std::string target);

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void BuildControls();
  void StartDownload();
  void ShowProgress(const QrProgress& progress);
  void SetText(int id, const std::string& utf8);

  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  const harvest::ResultTable& table_;
  const QrSelection selection_;
  const std::string target_;
  std::unique_ptr<QrDownloader> downloader_;
};

}  // namespace zv::app::win32
