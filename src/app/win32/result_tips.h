// ResultTips: the tooltips of the main window's result list and status bar.
// Resting the mouse on a cell shows its whole text when the cell shows less
// of it, then, when the row's detail failed, why ("获取失败：..."); resting it
// on the status bar's progress part names the search pages that failed. The
// texts are asked for when a tip is about to show, so they are never stale;
// a cell shown whole in a row without a failure shows no tip.
//
// Thread rule: the window thread only. The texts come from what the window
// gives: functions that read the rows it shows, and the progress tip.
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
  // What the list's tips read.
  struct ListTexts {
    std::function<std::wstring(int row, int column)> cell;
    std::function<std::wstring(int row)> failure;  // empty when the row has not failed
  };

  // `list`: the report-mode list view; `statusBar`: its part `progressPart`
  // gets the progress tip.
  ResultTips(HWND owner, HWND list, HWND statusBar, int progressPart, ListTexts texts);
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
  // What the mouse rests on in `control`: a cell of the list (row -1:
  // none), or the status bar's progress part (row 0) or not (row -1).
  struct Spot {
    int row = -1;
    int column = 0;
    bool operator==(const Spot&) const = default;
  };
  Spot SpotAt(HWND control, POINT client) const;
  std::wstring ListTip(Spot cell) const;
  bool ShownWhole(const std::wstring& text, int column) const;

  HWND tip_ = nullptr;
  const HWND list_;
  const HWND statusBar_;
  const int progressPart_;
  const ListTexts texts_;
  HWND hoveredControl_ = nullptr;  // with the spot a tip was asked for last
  Spot hoveredSpot_;
  std::wstring shown_;  // the text the tooltip asked for last
  std::wstring progressTip_;
};

}  // namespace zv::app::win32
