/*
 * Lays out a table of child controls, given in 96-dpi units, at a window's real dpi.
 * CreateControls makes every control at zero size, and PlaceControls later moves and sizes each
 * one found by its id and sets the font.
 */
#include "app/win32/control_layout.h"

namespace zv::app::win32 {

UINT DpiOf(HWND window) {
  const UINT dpi = GetDpiForWindow(window);
  // GetDpiForWindow returns 0 for a window it cannot resolve.
  return dpi != 0 ? dpi : 96;
}

// MulDiv rounds the result: 10 pixels at 144 dpi become 15.
int Scaled(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), 96); }

void CreateControls(HWND parent, std::span<const ControlLayout> controls) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const ControlLayout& control : controls) {
    // The controls start at zero size until PlaceControls places them; for a child window the
    // HMENU argument carries the control id.
    CreateWindowExW(0, control.className, control.text, control.style, 0, 0, 0, 0, parent,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance, nullptr);
  }
}

HFONT MessageFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
    return nullptr;
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

void PlaceControls(HWND parent, std::span<const ControlLayout> controls, UINT dpi, HFONT font) {
  for (const ControlLayout& layout : controls) {
    const HWND control = GetDlgItem(parent, layout.id);
    SetWindowPos(control, nullptr, Scaled(layout.x, dpi), Scaled(layout.y, dpi),
                 Scaled(layout.width, dpi), Scaled(layout.height, dpi),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // With TRUE as the last argument, the control redraws itself in the new font.
    if (font != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
}

}  // namespace zv::app::win32
