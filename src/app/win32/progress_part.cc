/*
 * Paints the status bar's progress part: a frame scaled for the dpi and cut to the part's width,
 * filled by the share of rows done, with "done/total" centred on it, then the GBK failure text
 * beside it, cut with an ellipsis.
 */
#include "app/win32/progress_part.h"

#include <algorithm>
#include <string>

#include "app/win32/control_layout.h"
#include "app/win32/wide_edge.h"

namespace zv::app::win32 {

namespace {

constexpr int kBarWidth = 140;  // at 96 dpi
constexpr int kGap = 6;         // between the bar and the failure counts

void DrawCentred(HDC dc, const std::wstring& text, RECT area, UINT format) {
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
            format | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

void DrawProgressPart(const DRAWITEMSTRUCT& item, const ProgressDisplay& shown, UINT dpi) {
  if (!shown.visible) return;
  const HDC dc = item.hDC;
  RECT bar = item.rcItem;
  InflateRect(&bar, 0, -1);
  bar.right = std::min(bar.left + Scaled(kBarWidth, dpi), item.rcItem.right);
  FrameRect(dc, &bar, GetSysColorBrush(COLOR_BTNSHADOW));
  RECT done = bar;
  InflateRect(&done, -1, -1);
  // At 96 dpi the fill area is 138 pixels wide, so 1 of 2 rows done fills 69. A total of 0 counts
  // as 1, so MulDiv never divides by zero, and done is capped at total.
  const int total = std::max(shown.total, 1);  // nothing dispatched: an empty bar
  done.right = done.left + MulDiv(done.right - done.left, std::min(shown.done, total), total);
  FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawCentred(dc, std::to_wstring(shown.done) + L"/" + std::to_wstring(shown.total), bar,
              DT_CENTER);
  RECT failures = item.rcItem;
  failures.left = bar.right + Scaled(kGap, dpi);
  DrawCentred(dc, FromGbk(shown.failedText), failures, DT_LEFT | DT_END_ELLIPSIS);
}

}  // namespace zv::app::win32
