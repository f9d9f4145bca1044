#include "app/win32/result_tips.h"

namespace zv::app::win32 {

namespace {

constexpr int kTipWidth = 600;    // wider texts break into lines
constexpr int kCellPadding = 12;  // the list's space around a cell's text

}  // namespace

ResultTips::ResultTips(HWND owner, HWND list, HWND statusBar, int progressPart, ListTexts texts)
    : list_(list), statusBar_(statusBar), progressPart_(progressPart), texts_(std::move(texts)) {
  tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                         WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, nullptr, nullptr);
  if (tip_ == nullptr) return;
  SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, kTipWidth);
  // Each control is one tool, whose mouse messages the tooltip watches.
  for (const HWND control : {list_, statusBar_}) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  for (const HWND control : {list_, statusBar_})
    SetWindowSubclass(control, &ResultTips::WatchSpots, 0, reinterpret_cast<DWORD_PTR>(this));
}

ResultTips::~ResultTips() {
  for (const HWND control : {list_, statusBar_})
    RemoveWindowSubclass(control, &ResultTips::WatchSpots, 0);
  if (tip_ != nullptr) DestroyWindow(tip_);
}

bool ResultTips::Answer(NMHDR& header) {
  if (tip_ == nullptr || header.hwndFrom != tip_ || header.code != TTN_GETDISPINFOW) return false;
  auto& info = reinterpret_cast<NMTTDISPINFOW&>(header);
  const auto control = reinterpret_cast<HWND>(header.idFrom);
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(control, &cursor);
  hoveredControl_ = control;
  hoveredSpot_ = SpotAt(control, cursor);
  shown_.clear();
  if (hoveredSpot_.row >= 0) shown_ = control == list_ ? ListTip(hoveredSpot_) : progressTip_;
  info.lpszText = shown_.data();
  return true;
}

ResultTips::Spot ResultTips::SpotAt(HWND control, POINT client) const {
  if (control == list_) {
    LVHITTESTINFO hit{};
    hit.pt = client;
    SendMessageW(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    return {hit.iItem, hit.iSubItem};
  }
  RECT part{};
  SendMessageW(statusBar_, SB_GETRECT, progressPart_, reinterpret_cast<LPARAM>(&part));
  return {PtInRect(&part, client) ? 0 : -1, 0};
}

std::wstring ResultTips::ListTip(Spot cell) const {
  std::wstring tip = texts_.cell(cell.row, cell.column);
  if (ShownWhole(tip, cell.column)) tip.clear();
  const std::wstring failure = texts_.failure(cell.row);
  if (!tip.empty() && !failure.empty()) tip += L"\r\n";
  return tip + failure;
}

// A line break shows as a blank on the cell's one line, so such a text is
// never seen whole there.
bool ResultTips::ShownWhole(const std::wstring& text, int column) const {
  if (text.find_first_of(L"\r\n") != std::wstring::npos) return false;
  const int width = ListView_GetStringWidth(list_, text.c_str()) + kCellPadding;
  return width <= ListView_GetColumnWidth(list_, column);
}

// A tooltip asks for its text once as it shows: moving onto another spot
// hides it, so that spot's text is asked for when the mouse rests again.
LRESULT CALLBACK ResultTips::WatchSpots(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR, DWORD_PTR self) {
  auto& tips = *reinterpret_cast<ResultTips*>(self);
  if (message == WM_MOUSEMOVE && tips.tip_ != nullptr) {
    const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    if (control != tips.hoveredControl_ || tips.SpotAt(control, at) != tips.hoveredSpot_) {
      tips.hoveredControl_ = nullptr;  // nothing asked for since
      SendMessageW(tips.tip_, TTM_POP, 0, 0);
    }
  }
  return DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace zv::app::win32
