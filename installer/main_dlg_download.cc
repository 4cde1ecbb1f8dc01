// The package download: its start with the tray icon and the popup, a package left by an earlier run, the size
// probe, the ranged download on its own thread with its watchdog, the progress and its counters, and the check
// of the package that has arrived.
#include <ctime>
#include <utility>

#include "installer/balloon_wnd.h"
#include "installer/main_dlg.h"
#include "installer/ui_strings.h"
#include "net/download_wnd.h"
#include "net/package_verification.h"
#include "platform/rozizuzu/rozizuzu.h"

namespace {

constexpr UINT kSpeedPeriodMs = 1000;
constexpr UINT kWatchdogPeriodMs = 5000;
constexpr DWORD kThreadStopWaitMs = 30000;

}  // namespace

int CMainDlg::StartDownload() {
  g_downloadStartTime = _time32(nullptr);
  if (!g_silentMode) {
    AddTrayIcon(ui_text::MainTitle.c_str(), kTrayIconId);
    if (g_autoHide != 0) {
      HideLater();
      ShowTrayBalloon();
    }
  }
  ShowDownloadPage();
  const int mode = CheckDownloadedPackage();
  if (mode == 0) {
    PostMessage(WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL, 3, 0);
  } else if (mode == 1 || QueryPackageSize() == 0) {
    QueryPackageOrEnd();
  }
  return mode;
}

bool CMainDlg::IsPackageAccepted(const HeldPackage& package) {
  // The expected MD5 comes from an answer that anyone on the way can forge, and the package runs with
  // administrator rights: only the maker's valid signature vouches for it. The one verification checks the
  // signature and names its signer.
  return IsFileSignedByMaker(package.handle(), package.path().c_str()) != 0;
}

int CMainDlg::CheckDownloadedPackage() {
  const std::wstring path = g_workDir + L"kz_setup.exe";
  const int mode = g_multiThreadDownload != 0 ? 2 : 1;
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return mode;
  // A package that cannot be held (another process may change it) fails like one of another version.
  HeldPackage package(path);
  if (CheckHandleMd5(package.handle(), g_packageMd5.c_str()) != 0 && IsPackageAccepted(package)) {
    g_heldPackage = std::move(package);
    g_totalDownloaded = static_cast<std::uint32_t>(g_packageSize);
    g_downloadEndTime = g_downloadStartTime;
    if (::IsWindow(m_popupWnd)) ::PostMessageW(m_popupWnd, CAsynDataDown_Progress, 100, 0);
    return 0;
  }
  package.Release();
  if (!DeleteFileW(path.c_str())) {
    // The download then goes to the base folder.
    g_workDir = g_baseDir;
    g_packagePath = g_baseDir + L"kz_setup.exe";
  }
  return mode;
}

LRESULT CMainDlg::OnFileSizeDone(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if (Closing()) return 0;
  const int length = static_cast<int>(wParam);
  if (lParam != 0 && length > 0) {
    g_downloadSize = length;
    if (!StartDownloadThread()) QueryPackageOrEnd();
  } else {
    QueryPackageOrEnd();
  }
  return 0;
}

bool CMainDlg::StartDownloadThread() {
  if (m_downloadThread != nullptr) return true;
  m_downloadRunning = 1;
  m_threadDoneEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_threadStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (m_threadDoneEvent != nullptr && m_threadStopEvent != nullptr) {
    m_downloadThread = CreateThread(nullptr, 0, &CMainDlg::DownloadThreadProc, this, 0, &m_downloadThreadId);
  }
  if (m_downloadThread == nullptr) {
    m_downloadRunning = 0;
    m_downloadThreadId = 0;
  }
  return m_downloadThread != nullptr;
}

DWORD WINAPI CMainDlg::DownloadThreadProc(LPVOID parameter) {
  CMainDlg* window = static_cast<CMainDlg*>(parameter);
  const HWND mainWindow = window->m_hWnd;
  // The work and resume files live only in kz_offline, and only once the run has made it its own: without it the
  // downloader stays unprepared and the package comes in one request. The package goes where the check looks for
  // it, which is the base folder when a package of another version could not be deleted from the work folder.
  if (g_workDirFellBack == 0) window->m_downloader.SetWorkDir(mainWindow, nullptr, g_packagePath.c_str());
  if (g_downloadSize != 0 &&
      window->m_downloader.PrepareTask(static_cast<std::uint64_t>(g_downloadSize), g_packageMd5.c_str(), 0) == 1) {
    window->m_downloader.Start(g_packageUrl.c_str());
    // The window's timers belong to its own thread: the UI thread arms the watchdog.
    ::PostMessageW(mainWindow, WM_HARBEX_MESSAGE_DOWNLOADWAITING, 0, 0);
    WaitForSingleObject(window->m_threadStopEvent, INFINITE);
    ResetEvent(window->m_threadStopEvent);
  } else {
    ::PostMessageW(mainWindow, WM_HARBEX_MESSAGE_DOWNLOADINONEGO, 0, 0);
  }
  window->m_downloader.StopAllThreads();
  window->m_downloadRunning = 0;
  SetEvent(window->m_threadDoneEvent);
  return 0;
}

LRESULT CMainDlg::OnDownloadWaiting(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  StartWatchdog();
  return 0;
}

void CMainDlg::StartWatchdog() {
  if (m_downloadRunning != 0 && m_watchdogTimer == 0 && !m_askingDownloadRetry) {
    m_watchdogTimer = SetTimer(kWatchdogTimer, kWatchdogPeriodMs);
  }
}

void CMainDlg::StopWatchdog() {
  if (m_watchdogTimer == 0) return;
  KillTimer(kWatchdogTimer);
  m_watchdogTimer = 0;
}

LRESULT CMainDlg::OnDownloadInOneGo(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if (!Closing()) QueryPackageOrEnd();
  return 0;
}

void CMainDlg::StopDownloadThread() {
  if (m_downloadThread != nullptr) {
    // The thread exists only with both events.
    SetEvent(m_threadStopEvent);
    // The UI thread owns the thread's handle; the thread sets its done event after its last touch of this
    // object, and its end follows right after.
    if (WaitForSingleObject(m_threadDoneEvent, kThreadStopWaitMs) != WAIT_OBJECT_0 ||
        WaitForSingleObject(m_downloadThread, kThreadStopWaitMs) == WAIT_TIMEOUT) {
      TerminateThread(m_downloadThread, 0);
      // Ended on its way, it may have left the downloader's lock held (by itself or by a worker it was stopping)
      // and workers running. Nothing here takes that lock any more: the counters are not read from the
      // downloader once its thread is gone, the close path acts on no message of the workers, and the
      // downloader's destructor stops them without the lock.
      m_downloadRunning = 0;
    }
    CloseHandle(m_downloadThread);
    m_downloadThread = nullptr;
    m_downloadThreadId = 0;
  }
  if (m_threadDoneEvent != nullptr) {
    ResetEvent(m_threadDoneEvent);
    CloseHandle(m_threadDoneEvent);
  }
  if (m_threadStopEvent != nullptr) CloseHandle(m_threadStopEvent);
  m_threadDoneEvent = nullptr;
  m_threadStopEvent = nullptr;
  StopWatchdog();
}

int CMainDlg::RestartMultiDownload() {
  if (m_downloadThread == nullptr || g_downloadSize == 0) return 0;
  const int started = m_downloader.Start(g_packageUrl.c_str());
  // With no range left to fetch, the download failed when its package could not be put under its name: the
  // downloader tries that again and reports as at its end (the completion, or the failure once more).
  if (started == 0) m_downloader.CheckFinished();
  return started;
}

LRESULT CMainDlg::OnDownloadProgress(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  const int percent = static_cast<int>(wParam);
  if (m_downloadRunning == 0 && g_downloadSize == 0) {
    int length = 0;
    GetNamedDataLength(reinterpret_cast<AsynClientHandle>(lParam), &length);
    g_downloadSize = length;
    if (length != 0) g_packageSize = length;
  }
  SetProgress(percent);
  if (::IsWindow(m_popupWnd)) ::PostMessageW(m_popupWnd, CAsynDataDown_Progress, wParam, 0);
  if (m_speedTimer == 0) m_speedTimer = SetTimer(kSpeedTimer, kSpeedPeriodMs);
  if (m_downloadRunning != 0) {
    CopyDownloadCounters();
  } else {
    g_totalDownloaded = static_cast<std::uint32_t>(static_cast<double>(static_cast<std::uint32_t>(g_packageSize)) *
                                                   static_cast<std::uint32_t>(percent) / 100.0);
  }
  return 0;
}

void CMainDlg::CopyDownloadCounters() {
  if (m_downloadRunning == 0) return;
  g_totalDownloaded = static_cast<std::uint32_t>(m_downloader.GetDownloadedTotal());
  g_downloadedThisRun = static_cast<std::uint32_t>(m_downloader.GetDownloadedThisRun());
}

LRESULT CMainDlg::OnStartOfflineInstall(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  // Whatever wParam says of where the package comes from, it is checked before it runs.
  if (!Closing()) HandOverPackage();
  return 0;
}
