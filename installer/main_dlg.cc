// The main window's life: construction, creation and sizing, the document-complete handling and the timers'
// dispatch.
#include "installer/main_dlg.h"

#include <ctime>

#include "installer/close_policy.h"
#include "installer/install_folder.h"
#include "installer/resource.h"
#include "installer/ui_strings.h"

const UINT WM_HARBEX_MESSAGE_SHOWLAUNCHPAGE = RegisterWindowMessageW(L"WM_HARBEX_MESSAGE_SHOWLAUNCHPAGE");
const UINT WM_HARBEX_MESSAGE_DOWNLOADWAITING = RegisterWindowMessageW(L"WM_HARBEX_MESSAGE_DOWNLOADWAITING");
const UINT WM_HARBEX_MESSAGE_DOWNLOADINONEGO = RegisterWindowMessageW(L"WM_HARBEX_MESSAGE_DOWNLOADINONEGO");

namespace {

// The minimum tracking size before the window has measured itself.
constexpr LONG kDefaultMinWidth = 656;
constexpr LONG kDefaultMinHeight = 800;
// The window is this much larger than its page's minimum size in each direction; the page draws the visible
// shape inside it.
constexpr int kWindowMargin = 100;
constexpr UINT kFirstQueryDelayMs = 1000;

HICON LoadProgramIcon(int size) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_HARBEX), IMAGE_ICON, size,
                                       size, LR_DEFAULTCOLOR));
}

}  // namespace

CMainDlg::CMainDlg(const ViewCreateParams& params) : CHTMLViewImpl<CMainDlg>(params) {
  g_downloadStartTime = _time32(nullptr);
  g_downloadEndTime = g_downloadStartTime;
  InitElementHandlers();
}

void CMainDlg::GetMinTrackSize(POINT* size) {
  size->x = m_minTrackSize.cx != 0 ? m_minTrackSize.cx : kDefaultMinWidth;
  size->y = m_minTrackSize.cy != 0 ? m_minTrackSize.cy : kDefaultMinHeight;
}

LRESULT CMainDlg::OnDocumentComplete() {
  CHTMLViewImpl<CMainDlg>::OnDocumentComplete();
  SetCaptionFromTitle();
  SetPageLanguage();
  if (g_stage == 0) {
    CreateDownloadWnd();
    ShowLoadingPage();
    SetTimer(kFirstQueryTimer, kFirstQueryDelayMs);
  } else if (g_stage == 1) {
    g_freeSpace = GetDiskFreeBytes(g_installDir.c_str());
    ShowInstallPage();
    ShowOfferList();
  }
  if (m_bodyElement != nullptr) HTMLayoutUpdateElementEx(m_bodyElement, REDRAW_NOW);
  return 0;
}

LRESULT CMainDlg::OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  SetWindowText(ui_text::DlgTitle.c_str());
  m_bigIcon.reset(LoadProgramIcon(32));
  m_smallIcon.reset(LoadProgramIcon(16));
  SetIcon(m_bigIcon.get(), TRUE);
  SetIcon(m_smallIcon.get(), FALSE);

  const int minWidth = HTMLayoutGetMinWidth(m_hWnd);
  RECT frame = {0, 0, minWidth, HTMLayoutGetMinHeight(m_hWnd, minWidth)};
  AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
  const int width = frame.right - frame.left + kWindowMargin;
  const int height = frame.bottom - frame.top + kWindowMargin;
  SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (m_rootElement != nullptr) HTMLayoutUpdateElementEx(m_rootElement, kRestyleAll);
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) >> 1;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) >> 1;
  SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

  UpdateCaptionRect(&m_captionRect);
  CenterOnContent();
  RECT placed = {};
  GetWindowRect(&placed);
  m_minTrackSize.cx = placed.right - placed.left;
  m_minTrackSize.cy = placed.bottom - placed.top;

  // Without a page (a missing or broken UI package) nothing would ever start the run. A silent run needs no
  // page and goes on as the loading screen would; a user, who could not even close the empty window, gets the
  // system-failure box.
  if (m_rootElement == nullptr && g_stage == 0) {
    if (g_silentMode) {
      CreateDownloadWnd();
      SetTimer(kFirstQueryTimer, kFirstQueryDelayMs);
    } else {
      PostMessage(WM_CLOSE, kCloseNoRequestWindow, 0);
    }
  }
  return 0;
}

LRESULT CMainDlg::OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  switch (wParam) {
    case kRetryTimer:
      OnRetryTimer();
      break;
    case kFirstQueryTimer:
      OnFirstQueryTimer();
      break;
    case kSpeedTimer:
      CopyDownloadCounters();
      break;
    case kWatchdogTimer:
      m_downloader.CheckIdleThreads();
      break;
    case kHideTimer:
      OnHideTimer();
      break;
    default:
      handled = FALSE;
      break;
  }
  return 0;
}
