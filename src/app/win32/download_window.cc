/*
 * Shows a small modal window that downloads the QR images of the selected result rows and reports
 * their progress. Run registers the class, builds the object on its own stack, centres the window
 * on the owner, disables the owner and pumps messages until the window is gone. Procedure attaches
 * the object at WM_NCCREATE, and Handle builds the controls on WM_CREATE and starts a QrDownloader
 * when the button is clicked. Downloader threads hand each progress snapshot to the window as a
 * heap-allocated kProgress message, which ShowProgress displays. Closing releases the downloader
 * first, then frees any snapshots still queued.
 */
#include "app/win32/download_window.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/download_display.h"
#include "app/win32/control_layout.h"
#include "app/win32/wide_edge.h"

namespace zv::app::win32 {

namespace {

constexpr wchar_t kClassName[] = L"ZorvaneDownloadWindow";
// The receiver deletes the pointed-to snapshot, either in the kProgress case or in the WM_DESTROY
// drain.
constexpr UINT kProgress = WM_APP + 1;  // lParam: a QrProgress*
constexpr int kOuterWidth = 400;
constexpr int kOuterHeight = 173;

enum ControlId : int { kActivityLabel = 200, kProgressBar, kNoticeLabel, kStartButton };

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr ControlLayout kControls[] = {
    {kActivityLabel, WC_STATICW, L"", kChild | SS_LEFT, 8, 8, 320, 40},  // 透明标签1
    {kProgressBar, PROGRESS_CLASSW, L"", kChild, 8, 56, 384, 24},        // 进度条1
    {kNoticeLabel, WC_STATICW, L"", kChild | SS_LEFT, 16, 96, 248, 32},  // 标签1
    {kStartButton, WC_BUTTONW, L"", kChild | WS_TABSTOP | BS_PUSHBUTTON, 296, 96, 80,
     32},  // 按钮_开始下载
};

}  // namespace

DownloadWindow::DownloadWindow(const harvest::ResultTable& table, QrSelection selection,
                               std::string target)
    : table_(table), selection_(selection), target_(std::move(target)) {}

void DownloadWindow::Run(HWND owner, const harvest::ResultTable& table, QrSelection selection,
                         const std::string& folder) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &DownloadWindow::Procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);  // fails harmlessly once registered

  // The object lives on this stack frame, so Handle clears GWLP_USERDATA at WM_DESTROY before Run
  // can return and the object go away.
  DownloadWindow self(table, selection, folder + "/qr");
  const UINT dpi = DpiOf(owner);
  RECT ownerFrame{};
  GetWindowRect(owner, &ownerFrame);
  const int width = Scaled(kOuterWidth, dpi);
  const int height = Scaled(kOuterHeight, dpi);
  // Centres on the owner's frame. For example, an owner spanning left 100 to right 1100 with width
  // 400 gives x = (100 + 1100 - 400) / 2 = 400.
  const int x = (ownerFrame.left + ownerFrame.right - width) / 2;
  const int y = (ownerFrame.top + ownerFrame.bottom - height) / 2;
  const HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME, kClassName, L"",
                                      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, x, y,
                                      width, height, owner, nullptr, instance, &self);
  if (window == nullptr) return;
  EnableWindow(owner, FALSE);  // modal: the main window waits
  ShowWindow(window, SW_SHOWNORMAL);
  MSG message;
  // The loop ends once the window is destroyed, or when GetMessageW returns 0 on WM_QUIT.
  while (IsWindow(window) && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  EnableWindow(owner, TRUE);
  SetActiveWindow(owner);
  // A WM_QUIT taken by this inner loop is posted again so the main loop also sees it and ends.
  if (message.message == WM_QUIT) PostQuitMessage(static_cast<int>(message.wParam));
}

LRESULT CALLBACK DownloadWindow::Procedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  // Messages that arrive before WM_NCCREATE find no object in GWLP_USERDATA and go to
  // DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<DownloadWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<DownloadWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT DownloadWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      BuildControls();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kStartButton && HIWORD(wParam) == BN_CLICKED) StartDownload();
      return 0;
    case kProgress: {
      // Taking ownership first frees the snapshot once the case returns.
      const std::unique_ptr<QrProgress> progress(reinterpret_cast<QrProgress*>(lParam));
      ShowProgress(*progress);
      return 0;
    }
    case WM_CLOSE:
      downloader_.reset();  // cancels what still runs and waits for its threads
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY: {
      // Progress posted before the downloader ended and not yet shown.
      MSG pending;
      while (PeekMessageW(&pending, window_, kProgress, kProgress, PM_REMOVE))
        delete reinterpret_cast<QrProgress*>(pending.lParam);
      if (font_ != nullptr) DeleteObject(font_);
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      return 0;
    }
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

void DownloadWindow::BuildControls() {
  const UINT dpi = DpiOf(window_);
  font_ = MessageFont(dpi);
  CreateControls(window_, kControls);
  PlaceControls(window_, kControls, dpi, font_);
  // Before any download the bar has a range of 0 to 1 and stays at 0.
  SendDlgItemMessageW(window_, kProgressBar, PBM_SETRANGE32, 0, 1);
  SetText(kNoticeLabel, kQrNoticeText);
  SetText(kStartButton, "开始下载");
}

void DownloadWindow::StartDownload() {
  std::vector<QrJob> jobs = SelectQrJobs(table_, selection_);
  EnableWindow(GetDlgItem(window_, kStartButton), FALSE);
  // With zero jobs the range is still 0 to 1, so the bar always has a range it can show.
  SendDlgItemMessageW(window_, kProgressBar, PBM_SETRANGE32, 0,
                      std::max<int>(1, static_cast<int>(jobs.size())));
  SendDlgItemMessageW(window_, kProgressBar, PBM_SETPOS, 0, 0);
  SetText(kActivityLabel, kQrStartingText);
  QrProgress none;
  none.total = static_cast<int>(jobs.size());
  SetText(kNoticeLabel, QrCountsText(none));
  // Assigning a new downloader releases any earlier one. The callback captures the handle by value
  // and runs on downloader threads.
  downloader_ = std::make_unique<QrDownloader>(
      std::move(jobs), target_, [window = window_](const QrProgress& progress) {
        auto posted = std::make_unique<QrProgress>(progress);
        // If posting fails, posted still owns the snapshot and frees it.
        if (PostMessageW(window, kProgress, 0, reinterpret_cast<LPARAM>(posted.get())))
          posted.release();  // the window's handler owns it now
      });
  downloader_->Start();
}

void DownloadWindow::ShowProgress(const QrProgress& progress) {
  // Completed jobs, successful or not, give the bar position; for example 3 succeeded and 1 failed
  // with 10 jobs shows 4 of 10.
  SendDlgItemMessageW(window_, kProgressBar, PBM_SETPOS, progress.succeeded + progress.failed, 0);
  SetText(kNoticeLabel, QrCountsText(progress));
  const std::string activity = QrActivityText(progress, target_);
  // An empty activity text keeps the previous one on the label.
  if (!activity.empty()) SetText(kActivityLabel, activity);
  // Only the final snapshot enables the button again, so one download runs at a time.
  if (progress.finished) EnableWindow(GetDlgItem(window_, kStartButton), TRUE);
}

void DownloadWindow::SetText(int id, const std::string& utf8) {
  SetWindowTextW(GetDlgItem(window_, id), FromUtf8(utf8).c_str());
}

}  // namespace zv::app::win32
