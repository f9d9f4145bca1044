// window_probe.exe: drives a running zorvane.exe from another process, as a
// user would, through the window's controls (found by their ControlId), and
// says what it found. Exit status 0 when every check held, 1 otherwise.
//   window_probe layout             the caption, outer size, control places
//                                   and initial states
//   window_probe harvest KEYWORDS FOLDER
//                                   types the keywords ("-": keeps those in the
//                                   box), clicks 采集, waits for the run to end,
//                                   exports data.xls into FOLDER and prints the
//                                   row count
//   window_probe collect KEYWORDS   types the keywords, clicks 采集 and waits
//                                   for the run to end
//   window_probe import FILE TEXT   clicks 导入关键词, answers the open-file
//                                   dialog with FILE and waits for the keyword
//                                   box to show TEXT ("\n" a line break)
//   window_probe drop FILE TEXT     drops FILE on the window (a WM_DROPFILES
//                                   whose DROPFILES block is written into the
//                                   window's process) and waits for TEXT
//   window_probe tip PLACE TEXT     rests the mouse on PLACE ("row": the first
//                                   result row's ID, "intro": its 简介 cell,
//                                   "progress": the status bar's progress
//                                   part) and checks that the tooltip shown
//                                   there starts with TEXT; the mouse stays
//                                   there
//   window_probe download FOLDER    with the export option 全部二维码, clicks
//                                   导出 (export folder FOLDER), checks the
//                                   download window, clicks 开始下载, waits
//                                   for the end and prints the counts
//   window_probe close              closes the window
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>
#include <dlgs.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/win32/control_ids.h"

namespace {

using namespace zv::app::win32;

int failures = 0;

void Expect(bool held, const char* what) {
  std::printf("%s: %s\n", held ? "ok" : "FAILED", what);
  if (!held) ++failures;
}

// The first window of a class once it is shown, sought every 100 ms for at
// most `tries` times; null when it never shows.
HWND WaitForShownWindow(const wchar_t* className, int tries) {
  for (int waited = 0; waited < tries; ++waited) {
    const HWND window = FindWindowW(className, nullptr);
    if (window != nullptr && IsWindowVisible(window)) return window;
    Sleep(100);
  }
  return nullptr;
}

// The main window once it is shown: its created handler has run by then.
HWND FindMainWindow() { return WaitForShownWindow(L"ZorvaneMainWindow", 600); }

std::wstring TextOf(HWND control) {
  wchar_t text[512] = {};
  SendMessageW(control, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
  return text;
}

// The control's place and size in its window's client area.
RECT PlaceOf(HWND window, int id) {
  RECT place{};
  GetWindowRect(GetDlgItem(window, id), &place);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

void CheckLayout(HWND window) {
  wchar_t caption[64] = {};
  GetWindowTextW(window, caption, 64);
  Expect(std::wstring(caption) == L"Zorvane", "caption Zorvane");
  RECT outer{};
  GetWindowRect(window, &outer);
  Expect(outer.right - outer.left == 974 && outer.bottom - outer.top == 619,
         "outer size 974 x 619");
  const struct {
    int id;
    RECT place;  // left, top, right, bottom in the client area
    const char* name;
  } places[] = {
      {kKeywordsGroup, {4, 5, 200, 126}, "分组框1"},
      {kKeywordsBox, {11, 18, 193, 119}, "编辑框_关键词"},
      {kPagesBox, {288, 25, 318, 44}, "编辑框_采集页数"},
      {kCollectButton, {231, 55, 303, 79}, "按钮_采集"},
      {kClearButton, {329, 91, 401, 115}, "按钮_清空"},
      {kWithinDay, {470, 71, 550, 95}, "单选框_一天内"},
      {kFolderBox, {760, 67, 944, 88}, "编辑框_路径"},
      {kExportButton, {872, 96, 944, 117}, "按钮_导出"},
      {kResultList, {0, 130, 968, 571}, "超级列表框1"},
      {kStatusBar, {0, 568, 968, 588}, "状态条1"},
  };
  for (const auto& expected : places) {
    const RECT place = PlaceOf(window, expected.id);
    const bool same = place.left == expected.place.left && place.top == expected.place.top &&
                      place.right == expected.place.right && place.bottom == expected.place.bottom;
    if (!same)
      std::printf("  %s at %ld,%ld %ldx%ld\n", expected.name, place.left, place.top,
                  place.right - place.left, place.bottom - place.top);
    Expect(same, expected.name);
  }
  Expect(TextOf(GetDlgItem(window, kStatusBar)) == L"准备就绪", "status bar 准备就绪");
  Expect(TextOf(GetDlgItem(window, kPagesBox)) == L"1", "pages 1");
  Expect(TextOf(GetDlgItem(window, kWorkerCapList)) == L"5", "worker cap 5");
  Expect(IsDlgButtonChecked(window, kWithinDay) == BST_CHECKED, "1天内 checked");
  Expect(IsDlgButtonChecked(window, kExportAll) == BST_CHECKED, "全部 checked");
  const std::wstring folder = TextOf(GetDlgItem(window, kFolderBox));
  Expect(!folder.empty() && folder.back() == L'\\', "export folder ends in a backslash");
  const HWND list = GetDlgItem(window, kResultList);
  Expect((GetWindowLongW(list, GWL_STYLE) & LVS_OWNERDATA) != 0, "virtual list");
  Expect(Header_GetItemCount(ListView_GetHeader(list)) == 12, "twelve columns");
}

bool Exists(const std::wstring& file) {
  return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int RowCount(HWND window) {
  return static_cast<int>(SendDlgItemMessageW(window, kResultList, LVM_GETITEMCOUNT, 0, 0));
}

// Types the keywords ("-": keeps those in the box), clicks 采集 and waits for
// the run to end: the Collect button enabled again, with rows shown when
// `withRows`.
void Collect(HWND window, const std::wstring& keywords, bool withRows) {
  if (keywords != L"-") {
    const HWND box = GetDlgItem(window, kKeywordsBox);
    SendMessageW(box, EM_SETSEL, 0, -1);
    SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(keywords.c_str()));
  }
  const HWND collect = GetDlgItem(window, kCollectButton);
  PostMessageW(collect, BM_CLICK, 0, 0);
  int stable = 0;
  for (int waited = 0; waited < 1200 && stable < 10; ++waited) {
    Sleep(100);
    const bool ended = IsWindowEnabled(collect) && (!withRows || RowCount(window) > 0);
    stable = ended ? stable + 1 : 0;
  }
  Expect(stable >= 10, withRows ? "the run ended with rows" : "the run ended");
  std::printf("rows: %d\n", RowCount(window));
}

void Harvest(HWND window, const std::wstring& keywords, const std::wstring& folder) {
  Collect(window, keywords, true);
  SendMessageW(GetDlgItem(window, kFolderBox), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(folder.c_str()));
  const HWND exportButton = GetDlgItem(window, kExportButton);
  SendMessageW(exportButton, BM_CLICK, 0, 0);
  // The export writes on a thread of its own; the button is disabled until it ends.
  for (int waited = 0; waited < 300 && !IsWindowEnabled(exportButton); ++waited) Sleep(100);
  Expect(Exists(folder + L"\\data.xls"), "data.xls written");
}

// "\n" in a command-line argument as the box's line break.
std::wstring BoxText(std::wstring text) {
  for (std::size_t at = text.find(L"\\n"); at != std::wstring::npos; at = text.find(L"\\n", at))
    text.replace(at, 2, L"\r\n");
  return text;
}

void ExpectKeywords(HWND window, const std::wstring& expected, const char* what) {
  const HWND box = GetDlgItem(window, kKeywordsBox);
  for (int waited = 0; waited < 100 && TextOf(box) != expected; ++waited) Sleep(100);
  Expect(TextOf(box) == expected, what);
}

// The open-file dialog the window shows: a dialog owned by it.
HWND FindFileDialog(HWND window) {
  for (int waited = 0; waited < 300; ++waited) {
    HWND dialog = nullptr;
    while ((dialog = FindWindowExW(nullptr, dialog, L"#32770", nullptr)) != nullptr) {
      if (GetWindow(dialog, GW_OWNER) == window && IsWindowVisible(dialog)) return dialog;
    }
    Sleep(100);
  }
  return nullptr;
}

void Import(HWND window, const std::wstring& file, const std::wstring& expected) {
  // Posted: the click returns only when the dialog has closed.
  PostMessageW(GetDlgItem(window, kImportButton), BM_CLICK, 0, 0);
  const HWND dialog = FindFileDialog(window);
  Expect(dialog != nullptr, "the open-file dialog opens");
  if (dialog == nullptr) return;
  wchar_t filter[64] = {};
  SendDlgItemMessageW(dialog, cmb1, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(filter));
  Expect(std::wstring(filter) == L"文本文档", "file type 文本文档");
  // The file-name field: an edit box (edt1) or the edit box in a combo box (cmb13).
  HWND name = GetDlgItem(dialog, edt1);
  if (name == nullptr) name = GetDlgItem(dialog, cmb13);
  Expect(name != nullptr, "the file-name field");
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  for (int waited = 0; waited < 100 && IsWindow(dialog); ++waited) Sleep(100);
  Expect(!IsWindow(dialog), "the dialog closes");
  ExpectKeywords(window, expected, "the imported keywords are shown");
}

// The shell hands a drop to the window as an HDROP in its own process: here a
// DROPFILES block written into the window's process.
void Drop(HWND window, const std::wstring& file, const std::wstring& expected) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
  Expect(process != nullptr, "the window's process opens");
  if (process == nullptr) return;
  std::wstring files = file + L'\0';  // the list ends with an empty name
  std::string block(sizeof(DROPFILES) + (files.size() + 1) * sizeof(wchar_t), '\0');
  auto* header = reinterpret_cast<DROPFILES*>(block.data());
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::memcpy(block.data() + sizeof(DROPFILES), files.c_str(), files.size() * sizeof(wchar_t));
  void* remote =
      VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  const bool written =
      remote != nullptr && WriteProcessMemory(process, remote, block.data(), block.size(), nullptr);
  CloseHandle(process);
  Expect(written, "the dropped file's name is handed over");
  if (!written) return;
  PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
  ExpectKeywords(window, expected, "the dropped file's keywords are shown");
}

// The moves are real input: the window sees the mouse as a user moves it.
void MoveMouseTo(POINT screen) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  for (const int step : {-3, 0}) {  // a move onto the spot, then a rest there
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = MulDiv(screen.x + step, 65536, width);
    move.mi.dy = MulDiv(screen.y, 65536, height);
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &move, sizeof move);
    Sleep(100);
  }
}

// The text of a tooltip the window's process shows; empty when none shows.
std::wstring ShownTip(HWND window) {
  DWORD windowProcess = 0;
  GetWindowThreadProcessId(window, &windowProcess);
  HWND tip = nullptr;
  while ((tip = FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr)) != nullptr) {
    DWORD process = 0;
    GetWindowThreadProcessId(tip, &process);
    if (process == windowProcess && IsWindowVisible(tip)) return TextOf(tip);
  }
  return {};
}

void ExpectTip(HWND window, const std::wstring& place, const std::wstring& expected) {
  RECT area{};
  if (place == L"row" || place == L"intro") {  // the first row: ID, or 简介 (250 to 350)
    GetWindowRect(ListView_GetHeader(GetDlgItem(window, kResultList)), &area);
    const int x = area.left + (place == L"row" ? 40 : 300);
    area = {x, area.bottom + 4, x, area.bottom + 4};
  } else {  // the progress part: from 440 to 720
    GetWindowRect(GetDlgItem(window, kStatusBar), &area);
    area = {area.left + 600, area.top + 10, area.left + 600, area.top + 10};
  }
  MoveMouseTo({area.left, area.top});
  std::wstring shown;
  for (int waited = 0; waited < 50 && shown.empty(); ++waited) {
    Sleep(100);
    shown = ShownTip(window);
  }
  char printed[1024] = {};
  WideCharToMultiByte(CP_UTF8, 0, shown.c_str(), -1, printed, sizeof printed, nullptr, nullptr);
  std::printf("tooltip: %s\n", printed);
  Expect(!shown.empty() && shown.rfind(expected, 0) == 0, "the tooltip shown there");
}

HWND FindDownloadWindow() { return WaitForShownWindow(L"ZorvaneDownloadWindow", 300); }

void Download(HWND window, const std::wstring& folder) {
  SendMessageW(GetDlgItem(window, kExportAllQr), BM_CLICK, 0, 0);
  SendMessageW(GetDlgItem(window, kFolderBox), WM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(folder.c_str()));
  // Posted: the click returns only when the download window has closed.
  PostMessageW(GetDlgItem(window, kExportButton), BM_CLICK, 0, 0);
  const HWND download = FindDownloadWindow();
  Expect(download != nullptr, "the download window opens");
  if (download == nullptr) return;
  RECT outer{};
  GetWindowRect(download, &outer);
  Expect(outer.right - outer.left == 400 && outer.bottom - outer.top == 173,
         "download window 400 x 173");
  Expect(!IsWindowEnabled(window), "the main window waits");
  const HWND start = GetDlgItem(download, 203);  // 按钮_开始下载
  Expect(TextOf(start) == L"开始下载", "button 开始下载");
  PostMessageW(start, BM_CLICK, 0, 0);
  Sleep(500);
  for (int waited = 0; waited < 600 && !IsWindowEnabled(start); ++waited) Sleep(100);
  Expect(IsWindowEnabled(start), "the download ends");
  const std::wstring counts = TextOf(GetDlgItem(download, 202));
  char shown[512] = {};
  WideCharToMultiByte(CP_UTF8, 0, counts.c_str(), -1, shown, sizeof shown, nullptr, nullptr);
  std::printf("counts: %s\n", shown);
  Expect(counts.rfind(L"共 ", 0) == 0, "the counts are shown");
  PostMessageW(download, WM_CLOSE, 0, 0);
  for (int waited = 0; waited < 100 && !IsWindowEnabled(window); ++waited) Sleep(100);
  Expect(IsWindowEnabled(window), "the main window takes input again");
  SendMessageW(GetDlgItem(window, kExportAll), BM_CLICK, 0, 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  const HWND window = FindMainWindow();
  if (window == nullptr) {
    std::printf("FAILED: no window\n");
    return 1;
  }
  if (command == L"layout") {
    CheckLayout(window);
  } else if (command == L"harvest" && argc == 4) {
    Harvest(window, argv[2], argv[3]);
  } else if (command == L"collect" && argc == 3) {
    Collect(window, argv[2], false);
  } else if (command == L"import" && argc == 4) {
    Import(window, argv[2], BoxText(argv[3]));
  } else if (command == L"drop" && argc == 4) {
    Drop(window, argv[2], BoxText(argv[3]));
  } else if (command == L"tip" && argc == 4) {
    ExpectTip(window, argv[2], argv[3]);
  } else if (command == L"download" && argc == 3) {
    Download(window, argv[2]);
  } else if (command == L"close") {
    PostMessageW(window, WM_CLOSE, 0, 0);
  } else {
    std::printf(
        "usage: window_probe layout | harvest KEYWORDS FOLDER | collect KEYWORDS |"
        " import FILE TEXT |"
        " drop FILE TEXT | tip PLACE TEXT | download FOLDER | close\n");
    return 2;
  }
  return failures == 0 ? 0 : 1;
}
