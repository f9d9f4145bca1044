// ControlLayout: the child controls of a Win32 window as a table: each one's
// class, text and style, and its place in the client area at 96 dpi.
// CreateControls makes them; PlaceControls puts them where they belong at the
// window's dpi, in the system's message font, and again when the dpi changes.
//
// Thread rule: the thread of the parent window only.
#pragma once

#include <windows.h>

#include <span>

namespace zv::app::win32 {

struct ControlLayout {
  int id;
  const wchar_t* className;
  const wchar_t* text;
  DWORD style;
  int x, y, width, height;
};

// The dots per inch of the window's monitor; 96 where the system cannot say.
UINT DpiOf(HWND window);

// `pixels` at 96 dpi, at `dpi`.
int Scaled(int pixels, UINT dpi);

// Creates every control of `controls` in `parent`, in table order.
void CreateControls(HWND parent, std::span<const ControlLayout> controls);

// The system's message font at `dpi` (the caller deletes it), or nullptr.
HFONT MessageFont(UINT dpi);

// Places every control of `controls` at `dpi` and gives it `font` when there is one.
void PlaceControls(HWND parent, std::span<const ControlLayout> controls, UINT dpi, HFONT font);

}  // namespace zv::app::win32
