// The install flow up to the options screen: the work folder and the request window, the queries and their
// answers, the retry rule, the first report, the version check, the switch to the options screen and the
// flow's message box.
#include <shlwapi.h>

#include <cstdio>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "foundation/file_helpers.h"
#include "installer/close_policy.h"
#include "installer/install_folder.h"
#include "installer/main_dlg.h"
#include "installer/msg_dlg_ex.h"
#include "installer/protected_folder.h"
#include "installer/ui_strings.h"
#include "net/download_wnd.h"
#include "net/usage_report.h"

namespace {

// Query kinds of the request window.
constexpr int kQueryBindList = 1;
constexpr int kQueryVersion = 2;
constexpr int kQueryPackage = 3;
// OnProcessFinished has no case for this kind, so an answer carrying it falls to the default
// branch there and changes nothing.
constexpr int kQuerySize = 4;

// Message kinds of the install flow.
constexpr int kMessageNetwork = 1;
constexpr int kMessageWindowsVersion = 3;
// Button types of the message box and its results.
constexpr int kButtonsOk = 0;
// The button types and results carry the values of the Win32 MessageBox constants: 5 is
// MB_RETRYCANCEL, 4 is IDRETRY.
constexpr int kButtonsRetryCancel = 5;
constexpr int kResultOk = 1;
constexpr int kResultCancel = 2;
constexpr int kResultRetry = 4;

// The temporary folder with a trailing backslash; empty when the system gives none or it does not fit.
std::wstring TempFolder() {
  wchar_t temp[MAX_PATH] = {};
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  // When the buffer is too small GetTempPathW returns the size it needs, not the characters
  // written, so a length of MAX_PATH or more means that temp holds no usable path.
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  std::wstring folder(temp, length);
  if (folder.back() != L'\\') folder += L'\\';
  return folder;
}

// The work folder that this run holds as its own, for the rest of the process: the package is downloaded into it
// and run from it.
CProtectedFolder& HeldWorkFolder() {
  static CProtectedFolder folder;
  return folder;
}

}  // namespace

void CMainDlg::CreateDownloadWnd() {
  if (::IsWindow(g_downloadWnd)) return;

  // What an earlier run leaves that this one takes up: the ranged download's resume and work files, whose
  // ranges are checked again, and a package, which is judged before it runs.
  static const std::vector<std::wstring> kKeptWorkFiles = {L"kz_setup.exe", L"kz_setup.exe.ifo",
                                                            L"kz_setup.exe.tmp"};
  const std::wstring temp = TempFolder();
  std::wstring work = temp.empty() ? std::wstring() : temp + L"kz_offline";
  g_workDirFellBack = work.empty() || !HeldWorkFolder().Claim(work, kKeptWorkFiles) ? 1 : 0;
  if (g_workDirFellBack) work = g_baseDir;
  if (work.empty() || work.back() != L'\\') work += L'\\';
  g_workDir = work;
  g_packagePath = work + L"kz_setup.exe";
  g_cfgIniPath = work + L"kz_cfg.ini";
  if (FileExists(g_cfgIniPath.c_str())) DeleteFileW(g_cfgIniPath.c_str());

  CDownloadWnd* requestWindow = new (std::nothrow) CDownloadWnd(m_hWnd);
  RECT rect = {0, 0, 400, 400};
  if (requestWindow != nullptr &&
      requestWindow->Create(HWND_MESSAGE, rect, L"kaz_dartwing", WS_POPUP, 0) != nullptr) {
    g_downloadWnd = requestWindow->m_hWnd;
    return;
  }
  delete requestWindow;
  PostMessage(WM_CLOSE, kCloseNoRequestWindow, 0);
}

// Nonzero means only that the query was posted. The result arrives later in OnProcessFinished, and
// a caller that gets 0 will see no answer.
int CMainDlg::PostQuery(int kind) {
  if (!::IsWindow(g_downloadWnd)) return 0;
  return ::PostMessageW(g_downloadWnd, WM_Harbex_Message_SendQuery, static_cast<WPARAM>(kind), 0);
}

int CMainDlg::QueryBindList() {
  const std::wstring leftOver = g_workDir + L"KzSoftBindList.ini";
  if (FileExists(leftOver.c_str())) DeleteFileW(leftOver.c_str());
  g_downloadStartTime = _time32(nullptr);
  // Start and end begin equal, so the duration reads as zero until a real end is stored.
  g_downloadEndTime = g_downloadStartTime;
  m_pendingQuery = kQueryBindList;
  return PostQuery(kQueryBindList);
}

int CMainDlg::QueryVersionInfo() {
  g_downloadStartTime = _time32(nullptr);
  g_downloadEndTime = g_downloadStartTime;
  m_pendingQuery = kQueryVersion;
  return PostQuery(kQueryVersion);
}

// Leaves the start and end times alone, unlike the list and version queries; OnProcessFinished
// stores the end when the package answer comes.
int CMainDlg::QueryPackage() {
  m_pendingQuery = kQueryPackage;
  g_downloadSize = 0;
  return PostQuery(kQueryPackage);
}

void CMainDlg::QueryPackageOrEnd() {
  if (QueryPackage() == 0) PostMessage(WM_CLOSE, kCloseNotPosted, 0);
}

int CMainDlg::QueryPackageSize() {
  m_pendingQuery = kQuerySize;
  g_downloadSize = 0;
  return PostQuery(kQuerySize);
}

void CMainDlg::SendFirstReport() {
  // Both timers can lead here, so a nonzero state turns every later call into a no-op and the
  // report is started once.
  if (g_reportState != 0) return;
  g_reportState = 1;
  // The report's end may already have moved the state on when SendReport returns; only a report that never
  // started is corrected.
  if (SendReport(m_hWnd, 0) == 0) g_reportState = 2;
}

void CMainDlg::OnFirstQueryTimer() {
  const int posted = (!g_silentMode && g_softBind != 0) ? QueryBindList() : QueryVersionInfo();
  // A timer set with SetTimer keeps firing until it is killed, and this one must run once.
  KillTimer(kFirstQueryTimer);
  SendFirstReport();
  if (posted == 0 && IsWindow()) PostMessage(WM_CLOSE, kCloseNotPosted, 0);
}

void CMainDlg::OnRetryTimer() {
  KillTimer(kRetryTimer);
  // A box's Retry may have armed it while a close ran under the box.
  if (Closing()) return;
  int posted = 0;
  if (m_pendingQuery == kQueryVersion) {
    SendFirstReport();
    posted = QueryVersionInfo();
  } else if (m_pendingQuery == kQueryPackage) {
    posted = QueryPackage();
  }
  if (posted == 0 && IsWindow()) PostMessage(WM_CLOSE, kCloseNotPosted, 0);
}

LRESULT CMainDlg::OnProcessFinished(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if (Closing()) return 0;
  const int kind = static_cast<int>(wParam);
  const bool succeeded = lParam != 0;
  switch (kind) {
    case kQueryBindList:
      // The offer list is never retried: its failure only means that there are no offers. Without the request
      // window the version is never asked for, and the loading screen would stay for ever.
      if (QueryVersionInfo() == 0) PostMessage(WM_CLOSE, kCloseNotPosted, 0);
      break;
    case kQueryVersion:
      if (!succeeded) {
        RetryAfterFailure(kind);
      } else if (CheckVersionInfo() == 0) {
        g_installResult = 2;
        g_installError = 2;
        PostMessage(WM_CLOSE, kCloseFailed, 0);
      } else {
        PostMessage(WM_HARBEX_MESSAGE_SWITCHTOSETUPPAGE, 0, 0);
      }
      break;
    case kQueryPackage:
      g_downloadEndTime = _time32(nullptr);
      if (succeeded) {
        // The request window accepted the package by its signature already.
        PostMessage(WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL, 3, 0);
      } else {
        RetryAfterFailure(kind);
      }
      break;
    default:
      break;
  }
  return 0;
}

void CMainDlg::RetryAfterFailure(int kind) {
  g_installResult = 2;
  g_installError = 2;
  if (m_speedTimer != 0) {
    KillTimer(kSpeedTimer);
    m_speedTimer = 0;
  }
  if (kind == kQueryPackage) SetProgress(0);
  const UINT wait = m_failureCount.OnFailure();
  if (wait != 0) {
    SetTimer(kRetryTimer, wait);
    m_pendingQuery = kind;
    return;
  }
  const int answer = ShowMessage(kMessageNetwork, kButtonsRetryCancel);
  // The box is modal: a close that ran under it has recorded the outcome, and nothing may start any more.
  if (Closing()) return;
  if (answer == kResultRetry) {
    SetTimer(kRetryTimer, CFailureCounter::kRetryAfterBoxMs);
    m_pendingQuery = kind;
  } else {
    PostMessage(WM_CLOSE, kCloseFailed, 0);
  }
}

// Returns 1 when the install may go on and 0 when it must stop, after telling the user why unless
// the run is silent.
int CMainDlg::CheckVersionInfo() {
  if (g_packageUrl.empty() || g_packageMd5.empty() || g_packageSize == 0) {
    if (!g_silentMode) ShowBox(ui_text::FAILED_VERINFO, ui_text::OfflineUrl, kButtonsOk);
    return 0;
  }
  if (g_minWindowsVersion.empty()) g_minWindowsVersion = L"5.1";
  OSVERSIONINFOW running = {sizeof(running)};
  GetVersionExW(&running);
  unsigned major = 0;
  unsigned minor = 0;
  // Numbers that cannot be read stay 0, so "6" means 6.0. With "6.1", version 6.0 is refused,
  // while 10.0 passes on its major number alone and its minor is not compared.
  swscanf(g_minWindowsVersion.c_str(), L"%u.%u", &major, &minor);
  if (running.dwMajorVersion < major || (running.dwMajorVersion == major && running.dwMinorVersion < minor)) {
    ShowMessage(kMessageWindowsVersion, kButtonsOk);
    return 0;
  }
  return 1;
}

void CMainDlg::DetectPreviousInstall() {
  std::wstring folder = g_installDir;
  g_previousInstall = DetectInstallFolder(folder) ? 1 : 0;
  // The folder is written back whatever the detection answered.
  g_installDir = folder;
}

LRESULT CMainDlg::OnSwitchToSetupPage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if (Closing()) return 0;
  DetectPreviousInstall();
  // The folder and the stage are both in place before OnDocumentComplete runs for the options
  // screen.
  g_stage = 1;
  OnDocumentComplete();
  RecenterOnContentResize();
  if (g_silentMode) StartDownload();
  return 0;
}

int CMainDlg::ShowBox(const std::wstring& text, const std::wstring& link, int type) {
  CMsgDlgEx box(m_hWnd);
  box.SetMsgText(text.c_str());
  box.SetLinkText(link.c_str());
  return box.Show(ui_text::DlgTitle.c_str(), type);
}

// A silent run gets a fixed answer and no box: Cancel for the network, which ends the retries, and
// OK for the Windows version. An unknown kind counts as Cancel.
int CMainDlg::ShowMessage(int kind, int buttons) {
  if (kind == kMessageNetwork) {
    return g_silentMode ? kResultCancel : ShowBox(ui_text::FAILED_NETWORK, ui_text::OfflineUrl, buttons);
  }
  if (kind == kMessageWindowsVersion) {
    return g_silentMode ? kResultOk : ShowBox(ui_text::FAILED_WINVER, std::wstring(), buttons);
  }
  return kResultCancel;
}
