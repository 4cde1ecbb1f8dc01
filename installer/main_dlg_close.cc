// The ways out: WM_CLOSE by its reason, the common close path that stops the download and waits for the
// statistics reports, the final report, the hiding to the tray, the tray icon's mouse and menu, and the end of
// the message loop.
#include <ctime>

#include "installer/close_policy.h"
#include "installer/main_dlg.h"
#include "installer/page_elements.h"
#include "installer/resource.h"
#include "installer/ui_strings.h"
#include "net/usage_report.h"

namespace {

constexpr UINT kHideDelayMs = 500;
// Where the tray menu shows when the cursor's position cannot be had.
constexpr POINT kMenuFallbackPosition = {250, 250};

}  // namespace

LRESULT CMainDlg::OnClose(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  const int reason = static_cast<int>(wParam);
  switch (ChooseCloseStep(reason, lParam, g_stage, m_closeWaitsForFirstReport, m_closeStarted)) {
    case CloseStep::kExitQuestion:
      ShowExitQuestion();
      break;
    case CloseStep::kExitQuestionShown:
      ShowExitQuestion();
      ShowFromTray();
      break;
    case CloseStep::kHideToTray:
      HideLater();
      ShowTrayBalloon();
      break;
    case CloseStep::kEndNormally:
      PostMessage(WM_CLOSE, kCloseNormalEnd, 0);
      break;
    case CloseStep::kDismissExitQuestion:
      ClearAlert();
      break;
    case CloseStep::kAskDownloadRetry: {
      // No worker is restarted behind the question: neither a second give-up nor the package may arrive under it.
      m_askingDownloadRetry = true;
      StopWatchdog();
      const bool retry = ShowMessage(1, 5) == 4;
      m_askingDownloadRetry = false;
      // A close that ran under the box has recorded the outcome and stopped the download: the answer is moot.
      if (Closing()) break;
      if (retry) {
        RestartMultiDownload();
        StartWatchdog();
        break;
      }
      handled = RunClosePath(reason, lParam, false) ? TRUE : FALSE;
      break;
    }
    case CloseStep::kNothing:
      break;
    case CloseStep::kClosePath:
      handled = RunClosePath(reason, lParam, reason == kCloseNotPosted) ? TRUE : FALSE;
      break;
  }
  return 0;
}

void CMainDlg::ShowExitQuestion() {
  SetElementAttribute(FindElementById(m_rootElement, L"install_div"), "alert", L"exit");
}

bool CMainDlg::ExitQuestionShown() {
  return GetElementAttribute(FindElementById(m_rootElement, L"install_div"), "alert") == L"exit";
}

void CMainDlg::RecordCloseOutcome(int reason, LPARAM lParam) {
  switch (reason) {
    case kCloseAsked:
      if (lParam == 1) {  // the exit question confirmed
        g_installResult = 2;
        g_installError = 1;
      }
      break;
    case kCloseNoRequestWindow:
      if (!g_silentMode) ShowBox(ui_text::FAILED_SYSTEM, ui_text::OfflineUrl, 0);
      g_installResult = 2;
      g_installError = 2;
      g_downloadEndTime = _time32(nullptr);
      break;
    case kCloseDownloadGaveUp:
      g_installResult = 2;
      g_installError = 2;
      g_downloadEndTime = _time32(nullptr);
      break;
    case kCloseNotPosted:
      g_installResult = 2;
      g_installError = 2;
      break;
    default:
      break;
  }
}

bool CMainDlg::RunClosePath(int reason, LPARAM lParam, bool atOnce) {
  m_closeStarted = true;
  m_closeWaitsForFirstReport = false;
  // No retry or first query may start anything any more, also not under the box that the outcome may show.
  KillTimer(kRetryTimer);
  KillTimer(kFirstQueryTimer);
  RecordCloseOutcome(reason, lParam);
  if (!g_silentMode) HideLater();
  // Nothing brings the window back on the way out.
  RemoveTrayIcon();
  StopDownloadThread();

  bool waits = false;
  switch (ChooseCloseWait(g_reportState)) {
    case CloseWait::kSendFinalReport:
      waits = SendFinalReport() != 0;
      break;
    case CloseWait::kFirstReport:
      waits = true;
      m_closeWaitsForFirstReport = !atOnce;
      break;
    case CloseWait::kFinalReport:
      waits = true;
      break;
    case CloseWait::kNone:
      break;
  }
  if (waits && !atOnce) return true;
  // The request window finalises the HTTP client library; it is left alone while a report still uses it.
  if (!waits && ::IsWindow(g_downloadWnd)) ::PostMessageW(g_downloadWnd, WM_CLOSE, 0, 0);
  return false;
}

int CMainDlg::SendFinalReport() {
  const int state = g_reportState;
  if (state > 2) return 1;
  if (state == 1) return 0;
  g_reportState = 3;
  const int started = SendReport(m_hWnd, 1);
  if (started == 0) g_reportState = 4;
  return started;
}

void CMainDlg::HideLater() {
  SetAutoHide(true);
  SetTimer(kHideTimer, kHideDelayMs);
}

void CMainDlg::OnHideTimer() {
  KillTimer(kHideTimer);
  ShowWindow(SW_HIDE);
  m_hiddenToTray = true;
  SetAutoHide(false);
  if (m_endAfterHide) {
    m_endAfterHide = false;
    PostMessage(WM_CLOSE, kCloseNormalEnd, 0);
  }
}

bool CMainDlg::CancelPendingHide() {
  if (!KillTimer(kHideTimer)) return false;
  SetAutoHide(false);
  m_endAfterHide = false;
  return true;
}

void CMainDlg::ShowFromTray() {
  CancelPendingHide();
  ShowWindow(SW_SHOW);
  SetForegroundWindow();
  m_hiddenToTray = false;
}

LRESULT CMainDlg::OnTrayNotify(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  // A click that the shell had queued before the icon went finds a window on its way out: it stays as it is.
  if (Closing()) return 1;
  if (lParam == WM_LBUTTONDOWN) {
    ShowFromTray();
    if (::IsWindow(m_popupWnd)) ::PostMessageW(m_popupWnd, WM_CLOSE, 0, 0);
    if (m_bodyElement != nullptr) HTMLayoutUpdateElementEx(m_bodyElement, kRestyleAll);
  } else if (lParam == WM_RBUTTONUP && g_setupStarted == 0) {
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_TRAY_MENU));
    if (menu != nullptr) {
      POINT at = {};
      if (!GetCursorPos(&at)) at = kMenuFallbackPosition;
      LocalizeMenu(menu);
      SetForegroundWindow();
      const int command = TrackPopupMenu(GetSubMenu(menu, 0), TPM_RETURNCMD, at.x, at.y, 0, m_hWnd, nullptr);
      PostMessage(WM_NULL, 0, 0);
      DestroyMenu(menu);
      if (command == ID_TRAY_EXIT) PostMessage(WM_CLOSE, static_cast<WPARAM>(kCloseTrayExit), 0);
    }
  }
  return 1;
}

LRESULT CMainDlg::OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  // The download thread works on this object, which goes with the window.
  StopDownloadThread();
  RemoveTrayIcon();
  // The popup would otherwise outlive the message loop, which ends here: its window goes now, and its object
  // with it.
  if (::IsWindow(m_popupWnd)) ::DestroyWindow(m_popupWnd);
  m_popupWnd = nullptr;
  PostQuitMessage(1);
  return 0;
}
