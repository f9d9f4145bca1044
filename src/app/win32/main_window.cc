/*
 * Runs the main harvest window: it lays out the controls from kControls, mirrors their values into
 * settings_ for the engine, and shows results and progress. The engine's threads never touch the
 * controls. Table changes post kTableNotice, which ShowTableNotice turns into list-view updates
 * from the shown_ copy. RunView writes and finished off-thread work arrive as posted closures that
 * RunPosted runs. A 250 ms timer polls the engine's counters into the owner-drawn status part.
 * WM_CREATE must build the controls before StartEngine reads them, and the destructor stops the
 * engine before it removes the table listener. Export either opens the modal DownloadWindow or
 * writes the workbook off the window thread.
 */
#include "app/win32/main_window.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <array>
#include <functional>
#include <utility>

#include "app/excel_export.h"
#include "app/keyword_file.h"
#include "app/progress_display.h"
#include "app/win32/control_ids.h"
#include "app/win32/control_layout.h"
#include "app/win32/download_window.h"
#include "app/win32/progress_part.h"
#include "app/win32/wide_edge.h"

namespace zv::app::win32 {

namespace {

using harvest::TimeFilter;

constexpr wchar_t kClassName[] = L"ZorvaneMainWindow";
// The number is shared with the download window's own message, which goes to a different window.
constexpr UINT kTableNotice = WM_APP + 1;   // the notice batch has changes
// Both closure messages carry a heap std::function that RunPosted takes over and frees.
constexpr UINT kRunViewWrite = WM_APP + 2;  // lParam: a std::function<void()>*
constexpr UINT kWorkDone = WM_APP + 3;      // lParam: an OffThreadWork::Closure*
constexpr UINT_PTR kProgressTimer = 1;
// Progress is polled rather than pushed, four times a second.
constexpr UINT kProgressPollMs = 250;
// A table notice that found a writer holding the table's lock is shown again
// by this one-shot timer, once the writer has had time to go on.
constexpr UINT_PTR kNoticeRetryTimer = 2;
// At 2 ms the retry follows almost at once, and it repeats until a fetch succeeds.
constexpr UINT kNoticeRetryMs = 2;
// These are 96-dpi sizes; CentreOnMonitor scales them for the window's monitor.
constexpr int kOuterWidth = 974;
constexpr int kOuterHeight = 619;

// A group box's members are placed at its place plus theirs.

constexpr POINT kKeywords{4, 5}, kRun{208, 5}, kTimeFilter{441, 5}, kExport{666, 5};
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kRadio = kChild | WS_TABSTOP | BS_AUTORADIOBUTTON;
// WS_GROUP starts a new group, so the radio buttons in each box form separate groups.
constexpr DWORD kGroupBox = kChild | WS_GROUP | BS_GROUPBOX;

// In creation order, which is also the order of the radio groups and tab stops.
const std::array<ControlLayout, 26> kControls = {{
    {kKeywordsGroup, WC_BUTTONW, L"关键词(将TXT文档拖拽进来)", kGroupBox, 4, 5, 196, 121},
    {kKeywordsBox, WC_EDITW, L"",
     kChild | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL,
     kKeywords.x + 7, kKeywords.y + 13, 182, 101},
    {kRunGroup, WC_BUTTONW, L"采集配置", kGroupBox, 208, 5, 225, 121},
    {kPagesLabel, WC_STATICW, L"采集页数：", kChild | SS_LEFT, kRun.x + 10, kRun.y + 14, 64, 32},
    {kPagesBox, WC_EDITW, L"1", kChild | WS_TABSTOP | WS_BORDER | ES_CENTER | ES_AUTOHSCROLL,
     kRun.x + 80, kRun.y + 20, 30, 19},
    {kWorkerCapLabel, WC_STATICW, L"线程总数：", kChild | SS_LEFT, kRun.x + 116, kRun.y + 14, 56,
     32},
    // The height includes the drop-down list's.
    {kWorkerCapList, WC_COMBOBOXW, L"", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
     kRun.x + 179, kRun.y + 21, 40, 20 + 160},
    {kCollectButton, WC_BUTTONW, L"采集", kButton, kRun.x + 23, kRun.y + 50, 72, 24},
    {kStopButton, WC_BUTTONW, L"停止", kButton, kRun.x + 121, kRun.y + 50, 72, 24},
    {kImportButton, WC_BUTTONW, L"导入关键词", kButton, kRun.x + 23, kRun.y + 86, 72, 24},
    {kClearButton, WC_BUTTONW, L"清空", kButton, kRun.x + 121, kRun.y + 86, 72, 24},
    {kTimeFilterGroup, WC_BUTTONW, L"二维码发布时间", kGroupBox, 441, 5, 216, 121},
    {kWithinMonth, WC_BUTTONW, L"1个月内", kRadio | WS_GROUP, kTimeFilter.x + 29,
     kTimeFilter.y + 27, 80, 24},
    {kWithinWeek, WC_BUTTONW, L"1周内", kRadio, kTimeFilter.x + 117, kTimeFilter.y + 27, 80, 24},
    {kWithinDay, WC_BUTTONW, L"1天内", kRadio, kTimeFilter.x + 29, kTimeFilter.y + 66, 80, 24},
    {kAllTime, WC_BUTTONW, L"全部时间", kRadio, kTimeFilter.x + 117, kTimeFilter.y + 66, 80, 24},
    {kExportGroup, WC_BUTTONW, L"导出选项(XLS/GIF)", kGroupBox, 666, 5, 294, 121},
    {kExportAll, WC_BUTTONW, L"全部", kRadio | WS_GROUP, kExport.x + 15, kExport.y + 14, 56, 20},
    {kExportAllQr, WC_BUTTONW, L"全部二维码", kRadio, kExport.x + 85, kExport.y + 14, 84, 20},
    {kExportGroupQr, WC_BUTTONW, L"微信群二维码", kRadio, kExport.x + 183, kExport.y + 14, 94, 20},
    {kExportPersonalQr, WC_BUTTONW, L"个人二维码", kRadio, kExport.x + 15, kExport.y + 37, 94, 20},
    {kFolderButton, WC_BUTTONW, L"路径...", kButton | WS_GROUP, kExport.x + 16, kExport.y + 62, 72,
     21},
    {kFolderBox, WC_EDITW, L"", kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, kExport.x + 94,
     kExport.y + 62, 184, 21},
    {kExportButton, WC_BUTTONW, L"导出", kButton, kExport.x + 206, kExport.y + 91, 72, 21},
    {kResultList, WC_LISTVIEWW, L"",
     kChild | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL |
         LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
     0, 130, 968, 441},
    {kStatusBar, STATUSCLASSNAMEW, L"", kChild | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER,
     0, 568, 968, 20},
}};

// The status bar's parts: the run's status, its progress, the site.
constexpr std::array<int, 3> kStatusPartEnds = {440, 720, -1};
// Index 1 is the middle of the three parts in kStatusPartEnds (440 to 720); -1 there makes the
// last part run to the bar's right edge.
constexpr int kProgressPart = 1;

// Refuses typed characters other than the ASCII digits and "-"; control
// characters (editing keys, shortcuts) pass, and so does pasted text.
LRESULT CALLBACK DigitsAndMinusOnly(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR) {
  if (message == WM_CHAR) {
    const wchar_t typed = static_cast<wchar_t>(wParam);
    // Characters below a space are control codes such as backspace (0x08) and Ctrl+V, so they are
    // let through. A typed 'a' returns 0 and never reaches the edit control.
    const bool allowed = (typed >= L'0' && typed <= L'9') || typed == L'-' || typed < L' ';
    if (!allowed) return 0;
  }
  return DefSubclassProc(edit, message, wParam, lParam);
}

// The user's desktop folder ending in "\"; empty when unknown.
std::wstring DesktopFolder() {
  std::array<wchar_t, MAX_PATH> folder{};
  if (!SHGetSpecialFolderPathW(nullptr, folder.data(), CSIDL_DESKTOPDIRECTORY, FALSE)) return {};
  std::wstring path = folder.data();
  // For example, a folder without a trailing backslash gets one, so a file name can be appended
  // directly.
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path;
}

// The text without ASCII and ideographic spaces at either end.
std::wstring TrimSpaces(const std::wstring& shown) {
  const auto isSpace = [](wchar_t c) { return c == L' ' || c == L'\u3000'; };
  std::size_t first = 0;
  std::size_t end = shown.size();
  while (first < end && isSpace(shown[first])) ++first;
  while (end > first && isSpace(shown[end - 1])) --end;
  // For example, an ideographic space, "abc" and an ASCII space give "abc". Text made only of
  // spaces gives an empty string.
  return shown.substr(first, end - first);
}

void ShowNoticeBox(const std::wstring& text, UINT icon) {
  // The box has no owner window; MB_TASKMODAL disables the thread's top-level windows until it is
  // closed.
  MessageBoxW(nullptr, text.c_str(), L"提示", MB_OK | MB_TASKMODAL | icon);
}

// Hands a closure to the window's thread as the message `message`, whose
// handler takes it over (RunPosted); dropped when the window is gone.
void PostClosure(HWND window, UINT message, std::function<void()> closure) {
  auto posted = std::make_unique<std::function<void()>>(std::move(closure));
  // When PostMessageW fails, posted still owns the closure and frees it here.
  if (PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(posted.get())))
    posted.release();  // the window's handler owns it now
}

// Runs (and frees) a closure that PostClosure sent.
void RunPosted(LPARAM closure) {
  // Ownership is taken before the call, so the closure is freed even if it throws.
  std::unique_ptr<std::function<void()>> owned(reinterpret_cast<std::function<void()>*>(closure));
  (*owned)();
}

}  // namespace

// What a run shows, delivered to the status bar and the Collect button: at
// once on the window thread, else posted there and dropped on arrival when
// its run token has been revoked meanwhile. Engine threads never wait here.
class MainWindow::RunView final : public harvest::RunView {
 public:
  // Built in StartEngine during WM_CREATE, so windowThread_ is the window's thread.
  explicit RunView(HWND window) : window_(window), windowThread_(GetCurrentThreadId()) {}

  void ShowStatus(const harvest::RunTokenPtr& token, const text::Text& text) override {
    // The text is converted on the calling thread and captured by value, so the posted closure
    // holds its own copy.
    Deliver(token, [window = window_, shown = FromGbk(text)] {
      SendDlgItemMessageW(window, kStatusBar, SB_SETTEXTW, 0,
                          reinterpret_cast<LPARAM>(shown.c_str()));
    });
  }

  void SetCollectEnabled(const harvest::RunTokenPtr& token, bool enabled) override {
    Deliver(token, [window = window_, enabled] {
      EnableWindow(GetDlgItem(window, kCollectButton), enabled);
    });
  }

  // The second text is ignored, and the box appears on whichever thread calls.
  void ShowNotice(const text::Text& text, const text::Text&) override {
    ShowNoticeBox(FromGbk(text), MB_ICONINFORMATION);
  }

 private:
  template <class Write>
  void Deliver(const harvest::RunTokenPtr& token, Write write) {
    auto writeWhileLive = [token, write = std::move(write)] {
      // The token is checked when the write runs, not when it is posted, so a run revoked in
      // between writes nothing.
      if (token->IsLive()) write();
    };
    // On the window thread the write runs at once, without a round trip through the queue.
    if (GetCurrentThreadId() == windowThread_) {
      writeWhileLive();
      return;
    }
    PostClosure(window_, kRunViewWrite, std::move(writeWhileLive));
  }

  const HWND window_;
  const DWORD windowThread_;
};

// config_ is only held here; WM_CREATE moves it into StartEngine.
MainWindow::MainWindow(harvest::EngineConfig config, std::wstring siteLabel)
    : siteLabel_(std::move(siteLabel)), config_(std::move(config)) {}

MainWindow::~MainWindow() {
  // The engine's threads may still record into table_, which calls the listener, so they are
  // stopped and joined before the listener is removed.
  engine_.reset();  // stops and joins before the table's listener goes
  table_.SetListener({});
  // window_ is null here when WM_NCDESTROY has already run.
  if (window_ != nullptr) DestroyWindow(window_);
  if (font_ != nullptr) DeleteObject(font_);
}

bool MainWindow::Open(HINSTANCE instance, int show) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &MainWindow::Procedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  // On a second call registration fails because the class exists, and the existing class is used.
  RegisterClassExW(&windowClass);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  // this becomes the create parameter that Procedure stores; CentreOnMonitor later corrects the
  // default position and size.
  window_ = CreateWindowExW(0, kClassName, L"Zorvane", style, CW_USEDEFAULT, CW_USEDEFAULT,
                            kOuterWidth, kOuterHeight, nullptr, nullptr, instance, this);
  if (window_ == nullptr) return false;
  ShowWindow(window_, show);
  UpdateWindow(window_);
  return true;
}

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  // window_ is cleared so the destructor does not destroy a handle that is already gone.
  if (message == WM_NCDESTROY) {  // the window's last message
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return self->Handle(message, wParam, lParam);
}

// The created handler: the controls, the drop target, the export folder, the
// engine, then "准备就绪". (The single-instance guard ran before the window.)
LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      BuildControls();
      DragAcceptFiles(window_, TRUE);
      SetControlText(kFolderBox, DesktopFolder());
      // StartEngine needs the controls, since it calls SettingChanged, and it needs window_, which
      // the RunView and listener capture.
      StartEngine(std::move(config_));
      SendDlgItemMessageW(window_, kStatusBar, SB_SETTEXTW, 0,
                          reinterpret_cast<LPARAM>(L"准备就绪"));
      CentreOnMonitor();
      // The timer starts after the engine exists, but ShowRunProgress also checks engine_.
      SetTimer(window_, kProgressTimer, kProgressPollMs, nullptr);
      return 0;
    case WM_COMMAND:
      Command(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      // With LVS_OWNERDATA the list stores no text and asks for each visible cell; every other
      // notification goes to tips_.
      if (header->idFrom == kResultList && header->code == LVN_GETDISPINFOW)
        ShowResultCell(*reinterpret_cast<NMLVDISPINFOW*>(lParam));
      else if (tips_)
        tips_->Answer(*header);
      return 0;
    }
    case WM_DROPFILES:
      LoadDroppedFile(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == kNoticeRetryTimer) {
        // The retry timer is one-shot, so it is killed before the notice is shown again.
        KillTimer(window_, kNoticeRetryTimer);
        ShowTableNotice();
      } else {
        ShowRunProgress();
      }
      return 0;
    case WM_DRAWITEM: {  // only the status bar's progress part is drawn here
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item.CtlID == kStatusBar) DrawProgressPart(item, progress_, DpiOf(window_));
      return TRUE;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<RECT*>(lParam);
      // The new dpi comes from HIWORD. The controls and fonts are rebuilt first, then the window
      // takes the suggested rectangle.
      PlaceControls(HIWORD(wParam));
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case kTableNotice:
      ShowTableNotice();
      return 0;
    case kRunViewWrite:
    case kWorkDone:
      RunPosted(lParam);
      return 0;
    case WM_CLOSE:
      // Transfers in flight end at once; the engine's threads unwind.
      if (engine_) engine_->CancelTransfers();
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      tips_.reset();
      KillTimer(window_, kProgressTimer);
      KillTimer(window_, kNoticeRetryTimer);
      // The posted exit code 0 ends the main loop and becomes the process status.
      PostQuitMessage(0);
      return 0;

    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

void MainWindow::BuildControls() {
  CreateControls(window_, kControls);
  SendDlgItemMessageW(window_, kKeywordsBox, EM_SETLIMITTEXT, 0, 0);  // no limit
  // Three characters allow, for example, "999" or "-12".
  SendDlgItemMessageW(window_, kPagesBox, EM_SETLIMITTEXT, 3, 0);
  SetWindowSubclass(Control(kPagesBox), &DigitsAndMinusOnly, 0, 0);
  for (const wchar_t* cap : {L"5", L"10", L"20"})
    SendDlgItemMessageW(window_, kWorkerCapList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(cap));
  // Index 0 selects the first cap, "5".
  SendDlgItemMessageW(window_, kWorkerCapList, CB_SETCURSEL, 0, 0);
  // The time filter starts at the one-day button, and the export option starts at "all".
  CheckRadioButton(window_, kWithinMonth, kAllTime, kWithinDay);
  CheckRadioButton(window_, kExportAll, kExportPersonalQr, kExportAll);
  const HWND list = Control(kResultList);
  ListView_SetExtendedListViewStyle(list,
                                    LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
  const HWND status = Control(kStatusBar);
  const UINT dpi = DpiOf(window_);
  // PlaceControls also sets the parts, which must exist before SB_SETTEXTW writes the site label
  // into part 2.
  PlaceControls(dpi);  // sets the status bar's parts
  SendMessageW(status, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(siteLabel_.c_str()));
  BuildResultColumns(dpi);
  tips_ = std::make_unique<ResultTips>(
      window_, list, status, kProgressPart,
      ResultTips::ListTexts{[this](int row, int column) { return CellText(row, column); },
                            [this](int row) {
                              const harvest::RowState* shown = shown_.Row(row);
                              return shown != nullptr ? FromGbk(RowFailureText(shown->failure))
                                                      : std::wstring();
                            }});
}

void MainWindow::PlaceControls(UINT dpi) {
  // A font that fails to build leaves the previous font_ in use.
  if (const HFONT font = MessageFont(dpi); font != nullptr) {
    if (font_ != nullptr) DeleteObject(font_);
    font_ = font;
  }
  win32::PlaceControls(window_, kControls, dpi, font_);
  std::array<int, kStatusPartEnds.size()> ends{};
  for (std::size_t i = 0; i < ends.size(); ++i)
    ends[i] = kStatusPartEnds[i] < 0 ? -1 : Scaled(kStatusPartEnds[i], dpi);
  SendDlgItemMessageW(window_, kStatusBar, SB_SETPARTS, ends.size(),
                      reinterpret_cast<LPARAM>(ends.data()));
}

void MainWindow::BuildResultColumns(UINT dpi) {
  const HWND list = Control(kResultList);
  // Columns are inserted in ResultColumn order, and title stays alive until each insert has copied
  // it.
  for (int column = 0; column < harvest::kColumnCount; ++column) {
    const auto which = static_cast<harvest::ResultColumn>(column);
    std::wstring title = FromGbk(harvest::ColumnTitle(which));
    LVCOLUMNW header{};
    header.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    header.fmt = LVCFMT_LEFT;
    header.cx = Scaled(harvest::ColumnWidth(which), dpi);
    header.pszText = title.data();
    ListView_InsertColumn(list, column, &header);
  }
}

void MainWindow::StartEngine(harvest::EngineConfig config) {
  // The engine keeps a reference to *view_, so view_ is created first and outlives it.
  view_ = std::make_unique<RunView>(window_);
  // Writers record under the table's lock; one notice is posted per batch.
  table_.SetListener([this, window = window_](const harvest::TableChange& change) {
    if (batch_.Record(change)) PostMessageW(window, kTableNotice, 0, 0);
  });
  // Initial control texts send no EN_CHANGE, so settings_ is filled here before the engine is
  // created. kWithinDay stands for the whole radio group, since SettingChanged scans all four
  // buttons.
  for (const int id : {kKeywordsBox, kPagesBox, kWithinDay, kWorkerCapList}) SettingChanged(id);
  engine_ = std::make_unique<harvest::HarvestEngine>(table_, settings_, *view_, std::move(config));
  const auto postToWindow = [window = window_](OffThreadWork::Closure onWindowThread) {
    // Both workers deliver their results as kWorkDone closures that RunPosted runs on the window
    // thread.
    PostClosure(window, kWorkDone, std::move(onWindowThread));
  };
  keywordReads_ = std::make_unique<OffThreadWork>(postToWindow);
  workbookExport_ = std::make_unique<OffThreadWork>(postToWindow);
}

// Sized for its monitor's dpi, then centred on it.
void MainWindow::CentreOnMonitor() {
  const UINT dpi = DpiOf(window_);
  SetWindowPos(window_, nullptr, 0, 0, Scaled(kOuterWidth, dpi), Scaled(kOuterHeight, dpi),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
  RECT frame{};
  GetWindowRect(window_, &frame);
  const RECT& work = monitor.rcWork;
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // For example, a work area 1920 wide starting at 0 and a window 974 wide gives left = (1920 -
  // 974) / 2 = 473.
  SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::ShowTableNotice() {
  std::optional<ShownRows::Update> update = shown_.Fetch(table_, batch_);
  // No update means the fetch did not get the table, so the retry timer tries again.
  if (!update) {
    SetTimer(window_, kNoticeRetryTimer, kNoticeRetryMs, nullptr);
    return;
  }
  const TableNoticeBatch::Notice& notice = update->notice;
  const HWND list = Control(kResultList);
  // Changed rows are replaced before new rows are appended, which keeps firstChanged and
  // lastChanged in the old numbering.
  shown_.Replace(*update);
  shown_.Append(*update);
  if (notice.cleared) {
    // After a clear the whole list is repainted with the new count, usually 0.
    ListView_SetItemCountEx(list, shown_.Count(), 0);
    InvalidateRect(list, nullptr, TRUE);
    return;
  }
  if (notice.HasChangedRows()) ListView_RedrawItems(list, notice.firstChanged, notice.lastChanged);
  if (!update->appended.empty())
    ListView_SetItemCountEx(list, shown_.Count(), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

// Engine counters only, never a lock an engine thread may hold for long.
void MainWindow::ShowRunProgress() {
  if (!engine_) return;
  const harvest::RunProgress::Counts counts = engine_->Progress();
  // The status bar is touched only when the displayed progress differs from the last drawn one.
  if (const ProgressDisplay shown = ProgressDisplayOf(counts); !(shown == progress_)) {
    progress_ = shown;
    const HWND status = Control(kStatusBar);
    // SBT_OWNERDRAW makes the part send WM_DRAWITEM, which draws from progress_.
    SendMessageW(status, SB_SETTEXTW, kProgressPart | SBT_OWNERDRAW, 0);
    RECT part{};
    SendMessageW(status, SB_GETRECT, kProgressPart, reinterpret_cast<LPARAM>(&part));
    InvalidateRect(status, &part, TRUE);  // the part is drawn anew from progress_
  }
  // The failure tip is rebuilt only when the count changes, because SearchFailures reads the
  // table.
  if (counts.searchPagesFailed == shownSearchFailures_) return;
  shownSearchFailures_ = counts.searchPagesFailed;
  tips_->SetProgressTip(FromGbk(SearchFailuresText(table_.SearchFailures())));
}

void MainWindow::ShowResultCell(NMLVDISPINFOW& info) {
  LVITEMW& item = info.item;
  // Only text requests for real columns are answered; other requests leave the item as it is.
  if ((item.mask & LVIF_TEXT) == 0 || item.iSubItem < 0 || item.iSubItem >= harvest::kColumnCount)
    return;
  // pszText must stay valid after the handler returns, so the text is held in the member
  // cellText_.
  cellText_ = CellText(item.iItem, item.iSubItem);
  item.pszText = cellText_.data();
}

void MainWindow::Command(int id, int notification) {
  // Edit and combo changes update settings_ at once, so a running engine sees them.
  if (notification == EN_CHANGE || notification == CBN_SELCHANGE) {
    SettingChanged(id);
    return;
  }
  if (notification != BN_CLICKED) return;
  switch (id) {
    case kCollectButton:
      // engine_ exists here because it is created in WM_CREATE before any click can arrive.
      engine_->Collect();
      break;
    case kStopButton:
      engine_->Stop();
      break;
    case kImportButton:
      ImportKeywords();
      break;
    case kClearButton:
      table_.ClearRows();
      break;
    case kFolderButton:
      ChooseExportFolder();
      break;
    case kExportButton:
      Export();
      break;
    case kWithinMonth:
    case kWithinWeek:
    case kWithinDay:
    case kAllTime:
      SettingChanged(id);
      break;
    default:
      break;
  }
}

// The settings mirror follows the controls, so engine threads read them at once.
void MainWindow::SettingChanged(int id) {
  switch (id) {
    case kKeywordsBox:  // a multi-line edit box keeps "\r\n", the engine's line end
      settings_.SetKeywords(ToGbk(ControlText(kKeywordsBox)));
      break;
    case kPagesBox:
      settings_.SetPages(ToGbk(ControlText(kPagesBox)));
      break;
    case kWorkerCapList:
      settings_.SetWorkerCap(ToGbk(ControlText(kWorkerCapList)));
      break;
    case kWithinMonth:
    case kWithinWeek:
    case kWithinDay:
    case kAllTime: {
      static constexpr std::array<std::pair<int, TimeFilter>, 4> kFilters = {{
          {kWithinMonth, TimeFilter::WithinMonth},
          {kWithinWeek, TimeFilter::WithinWeek},
          {kWithinDay, TimeFilter::WithinDay},
          {kAllTime, TimeFilter::AllTime},
      }};
      // Only the checked button sets the filter; if none is checked, settings_ keeps its previous
      // filter.
      for (const auto& [button, filter] : kFilters) {
        if (IsDlgButtonChecked(window_, button) == BST_CHECKED) settings_.SetFilter(filter);
      }
      break;
    }
    default:
      break;
  }
}

void MainWindow::ImportKeywords() {
  // The dialog is seeded with the last file. Copying at most size - 1 characters keeps the buffer
  // terminated.
  std::array<wchar_t, 32768> file{};
  lastKeywordFile_.copy(file.data(), file.size() - 1);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  // The literal's own terminator supplies the second null that ends the filter list.
  dialog.lpstrFilter = L"文本文档\0*.txt\0";
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrDefExt = L"txt";
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
  if (!GetOpenFileNameW(&dialog)) return;
  lastKeywordFile_ = file.data();
  LoadKeywordFile(lastKeywordFile_);
}

void MainWindow::LoadKeywordFile(const std::wstring& path) {
  // The read runs off the window thread. The returned closure, with copies of read and path, runs
  // later on the window thread through kWorkDone.
  keywordReads_->Start([this, path]() -> OffThreadWork::Closure {
    const KeywordFileRead read = ReadKeywordFile(Utf8Of(path));
    return [this, read, path] { ShowKeywordFile(read, path); };
  });
}

// A file that cannot be read empties the box; one over the read limit leaves
// the box as it is and says why.
void MainWindow::ShowKeywordFile(const KeywordFileRead& read, const std::wstring& path) {
  if (read.tooLarge) {
    ShowNoticeBox(L"关键词文件超过 16 MiB，未读取：" + path, MB_ICONWARNING);
    return;
  }
  // An unreadable file has no text, so the box is emptied.
  SetControlText(kKeywordsBox, FromGbk(read.text.value_or("")));
  // A multi-line edit box sends no EN_CHANGE for text set from code.
  SettingChanged(kKeywordsBox);
}

// Only the first of several dropped files is loaded.
void MainWindow::LoadDroppedFile(HDROP drop) {
  const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
  std::wstring path(length, L'\0');
  // The first call returns the length without the terminator, so the second is given length + 1
  // and must copy exactly that length.
  const bool found = length > 0 && DragQueryFileW(drop, 0, path.data(), length + 1) == length;
  // The drop handle is released before the asynchronous load, which needs only the copied path.
  DragFinish(drop);
  if (found) LoadKeywordFile(path);
}

void MainWindow::ChooseExportFolder() {
  BROWSEINFOW browse{};
  browse.lpszTitle = L"保存路径";
  browse.ulFlags = BIF_NEWDIALOGSTYLE;
  std::wstring folder;
  if (PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&browse)) {
    std::array<wchar_t, MAX_PATH> path{};
    if (SHGetPathFromIDListW(item, path.data())) folder = path.data();
    CoTaskMemFree(item);
  }
  // A cancelled or unresolvable choice leaves folder empty, which empties the box.
  SetControlText(kFolderBox, TrimSpaces(folder));
}

void MainWindow::Export() {
  const std::wstring folder = ControlText(kFolderBox);
  // Only an empty box is refused; the text is not otherwise checked as a folder.
  if (folder.empty()) {
    ShowNoticeBox(L"请先选择要保存的路径", 0);
    return;
  }
  static constexpr std::array<std::pair<int, QrSelection>, 3> kDownloads = {{
      {kExportAllQr, QrSelection::All},
      {kExportGroupQr, QrSelection::Groups},
      {kExportPersonalQr, QrSelection::Personal},
  }};
  for (const auto& [button, selection] : kDownloads) {
    if (IsDlgButtonChecked(window_, button) == BST_CHECKED) {
      // Run returns only after the download window closes, and it reads table_ while this window
      // is disabled.
      DownloadWindow::Run(window_, table_, selection, Utf8Of(folder));
      return;
    }
  }
  if (IsDlgButtonChecked(window_, kExportAll) == BST_CHECKED) StartWorkbookExport(folder);
}

void MainWindow::StartWorkbookExport(const std::wstring& folder) {
  // While an export runs, the button stays disabled until WorkbookExportFinished enables it again.
  if (workbookExport_->Running()) return;  // one export at a time
  EnableWindow(Control(kExportButton), FALSE);
  workbookExport_->Start([this, folder = Utf8Of(folder)]() -> OffThreadWork::Closure {
    // ExportDataXls runs on the worker and reads table_; an empty error means success.
    return [this, error = ExportDataXls(folder, table_)] { WorkbookExportFinished(error); };
  });
}

void MainWindow::WorkbookExportFinished(const std::string& error) {
  EnableWindow(Control(kExportButton), TRUE);
  // Success leaves the status text as it is; a failure replaces part 0 with the reason.
  if (error.empty()) return;
  const std::wstring shown = L"导出失败：" + FromGbk(error);
  SendDlgItemMessageW(window_, kStatusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(shown.c_str()));
}

std::wstring MainWindow::CellText(int row, int column) const {
  const harvest::RowState* shown = shown_.Row(row);
  // Rows outside shown_ give an empty cell.
  return shown != nullptr ? FromGbk(shown->cells[column]) : std::wstring();
}

std::wstring MainWindow::ControlText(int id) const {
  const HWND control = Control(id);
  // The buffer holds the length plus a terminator, and is then cut to the number of characters
  // actually copied.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

void MainWindow::SetControlText(int id, const std::wstring& text) {
  SetWindowTextW(Control(id), text.c_str());
}

}  // namespace zv::app::win32
