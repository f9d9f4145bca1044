// The Win32 window's edge between GBK texts (what the engine stores and
// reads), UTF-8 file-system paths (what the app layer's file functions take)
// and the UTF-16 strings of the controls. The window converts here and
// nowhere else. Pure functions, safe on any thread.
#pragma once

#include <string>

#include "text/text.h"

namespace zv::app::win32 {

// A GBK text as shown in a control; the text ends at its first zero byte.
std::wstring FromGbk(const text::Text& gbk);
// A control's string as GBK; characters without a GBK form become "?".
text::Text ToGbk(const std::wstring& shown);
// A path as the controls show it, as the app layer's file functions take it.
std::string Utf8Of(const std::wstring& path);
// A UTF-8 text (a path, a fixed text of the app layer) as a control shows it.
std::wstring FromUtf8(const std::string& utf8);

}  // namespace zv::app::win32
