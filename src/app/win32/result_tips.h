// ResultTips: the tooltips of the main window's result list and status bar.
// Resting the mouse on a row whose detail failed shows why ("获取失败：...");
// resting it on the status bar's progress part names the search pages that
// failed. Both texts are asked for when a tip is about to show, so they are
// never stale; a row without a failure shows no tip.
//
// Thread rule: the window thread only. The texts come from functions the
// window gives, which read the (thread-safe) result table at once.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <functional>
#include <string>
#include <utility>

namespace zv::app::win32 {

class ResultTips {
 public:
  using RowTip = std::function<std::wstring(int row)>;

  // `list`: the report-mode list view; `statusBar`: its part `progressPart`
  // gets the progress tip.
  ResultTips(HWND owner, HWND list, HWND statusBar, int progressPart, RowTip rowTip);
  ~ResultTips();
  ResultTips(const ResultTips&) = delete;
  ResultTips& operator=(const ResultTips&) = delete;

  void SetProgressTip(std::wstring text) { progressTip_ = std::move(text); }

  // Answers a tooltip's request for its text (TTN_GETDISPINFOW, sent to the
  // owner); false when the notification is not this object's.
  bool Answer(NMHDR& header);

 private:
  static LRESULT CALLBACK WatchSpots(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR, DWORD_PTR self);
  // What the mouse rests on in `control`: a row of the list (-1: none), or
  // whether it is on the status bar's progress part (1) or not (-1).
  int SpotAt(HWND control, POINT client) const;

  HWND tip_ = nullptr;
  const HWND list_;
  const HWND statusBar_;
  const int progressPart_;
  const RowTip rowTip_;
  HWND hoveredControl_ = nullptr;  // with the spot a tip was asked for last
  int hoveredSpot_ = -1;
  std::wstring shown_;  // the text the tooltip asked for last
  std::wstring progressTip_;
};

}  // namespace zv::app::win32
