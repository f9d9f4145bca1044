// DrawProgressPart: the status bar's progress part, drawn by the window (an
// owner-drawn part): a bar of the rows done of the rows dispatched with
// "done/total" in it, then the failure counts, as the Qt window's progress
// widget shows them. Nothing is drawn while the display is not visible.
//
// Thread rule: the window thread, while it handles WM_DRAWITEM.
#pragma once

#include <windows.h>

#include "app/progress_display.h"

namespace zv::app::win32 {

// `item`: the part to draw; `dpi`: the window's.
void DrawProgressPart(const DRAWITEMSTRUCT& item, const ProgressDisplay& shown, UINT dpi);

}  // namespace zv::app::win32
