// CMainDlg: the installer's one visible window and the conductor of the installation. It shows the page
// insui/install.htm of the UI package, makes the hidden request window, asks the offer and version services
// through it, checks the Windows version, writes the options screen, drives the package download (in one request
// or in ranges on a download thread of its own), has the package checked, hands the offers and the package over
// to the setup thread, and ends the run through the close path, which waits for the statistics reports. Every
// next step is decided on the UI thread, from registered messages, timers and the page's events; the download
// and setup threads reach the window only through posted messages.
//
// Run creates it with new; from its window's creation on the object owns itself and is deleted after the
// window's last message.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <string>

#include "htmlview/html_view_impl.h"
#include "installer/failure_counter.h"
#include "installer/scoped_gdi.h"
#include "net/held_package.h"
#include "net/muti_download_helper.h"

// Messages of the main window's own threads to the window (registered at start-up like the others).
extern const UINT WM_HARBEX_MESSAGE_SHOWLAUNCHPAGE;      // the setup thread: the setup has ended, show the launch
                                                         // screen
extern const UINT WM_HARBEX_MESSAGE_DOWNLOADWAITING;     // the download thread: the workers run, watch them
extern const UINT WM_HARBEX_MESSAGE_DOWNLOADINONEGO;     // the download thread: no ranged download, fetch the
                                                         // package in one request

class CMainDlg : public CHTMLViewImpl<CMainDlg> {
 public:
  DECLARE_WND_SUPERCLASS(L"HarbexWndCls", nullptr)

  // The window's timers.
  enum : UINT_PTR {
    kRetryTimer = 1,       // retries the query in m_pendingQuery
    kFirstQueryTimer = 2,  // the first query and the first report, once, 1 s after the loading screen
    kSpeedTimer = 3,       // copies the download counters every second
    kWatchdogTimer = 4,    // restarts idle download workers every 5 s while the ranged download runs
    kHideTimer = 7,        // hides the window to the tray, once, 500 ms after it was armed
  };
  // The tray icon's identifier.
  static constexpr UINT kTrayIconId = 100;

  // Copies what the view needs of the record; sets the start and end times of the run to now.
  explicit CMainDlg(const ViewCreateParams& params);

  BEGIN_MSG_MAP(CMainDlg)
    CHAIN_MSG_MAP(CHTMLViewImpl<CMainDlg>)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CLOSE, OnClose)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(CAsynDataDown_Progress, OnDownloadProgress)
    MESSAGE_HANDLER(WM_NOTIFY_MESSAGE, OnTrayNotify)
    MESSAGE_HANDLER(WM_Harbex_Message_Process_Finished, OnProcessFinished)
    MESSAGE_HANDLER(WM_Harbex_Message_FileSize_Done, OnFileSizeDone)
    MESSAGE_HANDLER(WM_HARBEX_MESSAGE_SWITCHTOSETUPPAGE, OnSwitchToSetupPage)
    MESSAGE_HANDLER(WM_HARBEX_MESSAGE_STARTOFFLINEINSTALL, OnStartOfflineInstall)
    MESSAGE_HANDLER(WM_HARBEX_MESSAGE_SHOWLAUNCHPAGE, OnShowLaunchPage)
    MESSAGE_HANDLER(WM_HARBEX_MESSAGE_DOWNLOADWAITING, OnDownloadWaiting)
    MESSAGE_HANDLER(WM_HARBEX_MESSAGE_DOWNLOADINONEGO, OnDownloadInOneGo)
    // No notification is reflected: the page's edits are the engine's own child controls, and the engine reads
    // their notifications (text changes, colours) from this window.
  END_MSG_MAP()

  // ---- The view's slots ----
  // The minimum tracking size: the size measured at the end of creation, 656 x 800 before.
  void GetMinTrackSize(POINT* size) override;
  // True inside the caption area of UpdateCaptionRect, except on the page's element "close".
  bool IsCaptionPoint(POINT point) override;
  // Takes the root and body elements, the caption and the language; in the loading stage makes the work folder
  // and the request window, shows the loading screen and arms the first query; in the options stage writes the
  // options screen and the offers.
  LRESULT OnDocumentComplete() override;
  // The page's clicks and edit changes, routed by the id of their target to the handler table, then the view's
  // window buttons and edit menu. An event whose target or the target's parent is missing is dropped (false).
  bool handle_event(HELEMENT he, BEHAVIOR_EVENT_PARAMS& params) override;
  // Enter starts the download on the options screen (licence accepted, free space, no exit question shown) and
  // ends the run from the launch screen; once the close path has begun it does nothing. Escape asks to close in
  // every stage. Never consumes the key.
  bool handle_key(HELEMENT he, KEY_PARAMS& params) override;

  // ---- Element handlers ----
  // A handler of the table: the window, the element the event was delivered to, the event.
  using ElementHandler = void (*)(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  // Fills the process-wide handler table once (21 ids).
  static void InitElementHandlers();
  // Whether the table has a handler for the id.
  static bool HasElementHandler(const std::wstring& id);
  // Calls the handler of the id (exact, case-sensitive), when the table has one.
  static void DispatchElementEvent(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params, const wchar_t* id);
  // Opens the installed browser, <install folder>Bin\Torvane.exe, with the shell; a missing one shows nothing.
  void RunInstalledBrowser();

  // ---- Queries (each returns whether its post to the request window succeeded) ----
  // The offer list; deletes a left-over KzSoftBindList.ini of the work folder first.
  int QueryBindList();
  int QueryVersionInfo();
  // The package in one request.
  int QueryPackage();
  // The same, and the run ends (WM_CLOSE -2) when the query cannot be posted: nothing else would move the
  // download screen on.
  void QueryPackageOrEnd();
  // The size probe before the ranged download.
  int QueryPackageSize();
  // 1 when the version answer is usable and this Windows is recent enough; else 0 after its box (none when
  // silent).
  int CheckVersionInfo();
  // The install flow's message box of kind 1 (network failure, with the offline link) or 3 (Windows too old),
  // with the button type 0 (OK) or 5 (Retry and Cancel); its result (1 OK, 2 Cancel, 4 Retry). Silent: no box,
  // the kind's default (Cancel for 1, OK for 3).
  int ShowMessage(int kind, int buttons);
  // The work folder (kz_offline under the temporary folder, made this run's own and held, see CProtectedFolder;
  // else the base folder) and the request window; WM_CLOSE 2 when the request window cannot be made. Nothing when
  // the request window exists.
  void CreateDownloadWnd();
  // The install folder from the previous installation, the KzPath switch or the default.
  void DetectPreviousInstall();

  // ---- Pages and options (each does nothing without a document) ----
  void ShowLoadingPage();
  void ShowInstallPage();
  // The offers on the options screen, their texts as HTML text, all checked; an offer whose Id the page, the
  // handler table or an earlier offer uses already is left out.
  void ShowOfferList();
  // The download screen; stage 2.
  void ShowDownloadPage();
  // The installing screen; stage 3.
  void ShowInstallingPage();
  // The launch screen; stage 4; brings a window hidden in the tray, or about to be hidden, back and closes the
  // popup.
  void ShowLaunchPage();
  void SetPageLanguage();
  // The window's caption from the page's title, else DlgTitle.
  void SetCaptionFromTitle();
  void SetAutoHide(bool on);
  // Dismisses the exit question.
  void ClearAlert();
  // The download's percent on the page.
  void SetProgress(int percent);
  // g_bindInfo from the offers' checkboxes in the offer list; keeps only the checked offers in g_bindOffers.
  // Offers without a checkbox of their own there are dropped.
  void CollectSelectedOffers();

  // ---- Download and hand-over ----
  // The download stage: tray icon and popup (not silent), the download screen, then a left package, the size
  // probe or the single request. Returns the mode (0 left package, 1 single request, 2 ranged).
  int StartDownload();
  // 0 when a package of this version (the expected MD5 and the maker's valid signature) lies in the work folder
  // already, else the download mode (1 single request, 2 ranged); any other package there is deleted. The package
  // is judged through a hold of it, which stays in g_heldPackage for the hand-over when the result is 0.
  int CheckDownloadedPackage();
  // Creates the download thread once; whether a download thread exists.
  bool StartDownloadThread();
  // The download thread's routine; the parameter is the window object.
  static DWORD WINAPI DownloadThreadProc(LPVOID window);
  // Stops the download thread and waits for it, 30 s at most for its end and as long again for its exit; a thread
  // that does not answer is ended by force, and from then on the UI thread no longer takes the downloader's lock,
  // which that thread may have left held. Then the watchdog stops too.
  void StopDownloadThread();
  // Arms timer 4 while the download thread waits, unless it runs already or the user is asked about a retry.
  void StartWatchdog();
  // Ends timer 4.
  void StopWatchdog();
  // Starts the downloader's workers again on the ranges that remain, or, when every range is on disk but the
  // package could not be put under its name, tries that again; 0 when no worker started.
  int RestartMultiDownload();

  // ---- Setup run and exit feedback ----
  // The setup thread's routine; the parameter is the run that HandOverPackage made (the main window's handle and
  // the package held since its check), which the thread owns. Runs the package, waits for it, records a setup
  // that could not be started as the run's failure, then hands the launch screen to the UI thread or ends the run
  // (WM_CLOSE 3).
  static DWORD WINAPI SetupThreadProc(LPVOID run);
  // After the setup: WM_HARBEX_MESSAGE_SHOWLAUNCHPAGE to the window when the launch screen is to show (not
  // silent, ShowNewFeatures 1 or 2), else WM_CLOSE 3. Posted, so that the page is touched only on the UI thread.
  static void HandOverAfterSetup(HWND mainWindow);
  // The exit reason and the suggestion from the page into m_feedbackReason and m_feedbackSuggestion.
  void GetFeedBackInfo();
  // Sends the cancel report with the reason and the suggestion read by GetFeedBackInfo.
  void SendCancelInstallReport();
  // What GetFeedBackInfo read last: the id of the checked reason, the suggestion (at most 100 characters).
  const std::wstring& feedbackReason() const { return m_feedbackReason; }
  const std::wstring& feedbackSuggestion() const { return m_feedbackSuggestion; }

  // ---- Close path ----
  // Starts the final statistics report (only from state 2); non-zero when it started or nothing is left to do.
  int SendFinalReport();

  // ---- Placement, caption area, tray ----
  // Moves the window down by half of what it is taller than its content.
  void CenterOnContent();
  // Keeps the content where it was when the options screen changed its height.
  void RecenterOnContentResize();
  // The drag area in client coordinates.
  void UpdateCaptionRect(RECT* out);
  // Adds the tray icon (program icon, the tip cut to 127 characters); always 1.
  int AddTrayIcon(const wchar_t* tip, UINT id);
  // Removes the tray icon when there is one.
  void RemoveTrayIcon();
  // Creates the progress popup once per run; always 1.
  int ShowTrayBalloon();
  // Gives every item and submenu of the menu the UI text Exit (separators stay).
  static void LocalizeMenu(HMENU menu);

 private:
  // The page restyled, measured again and redrawn, after a change of the attributes that its styles select on.
  static constexpr UINT kRestyleAll = RESET_STYLE_THIS | RESET_STYLE_DEEP | MEASURE_INPLACE | MEASURE_DEEP | REDRAW_NOW;

  // The handlers of the table.
  static void OnMinimizeButton(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnCloseButton(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnOpenDirectory(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnAcceptLicense(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnDesktopShortcut(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnStartupShortcut(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnQuickLaunchShortcut(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnSetDefaultBrowser(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnUeipCheck(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnEnableDock(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnBindLicense(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnUeipLink(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnStartInstall(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnStartUse(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnComplete(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnLaunchNow(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnInstDirectoryChanged(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnBtnExit(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnBtnContinue(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  static void OnBtnCancel(CMainDlg* window, HELEMENT he, BEHAVIOR_EVENT_PARAMS& params);
  // The start controls below start enabled or disabled, and redrawn.
  static void EnableStartControls(HELEMENT start, bool enabled);

  LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnClose(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnDownloadProgress(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnTrayNotify(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnProcessFinished(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnFileSizeDone(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnSwitchToSetupPage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnStartOfflineInstall(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnShowLaunchPage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnDownloadWaiting(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnDownloadInOneGo(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);

  // Timers 1 and 2.
  void OnRetryTimer();
  void OnFirstQueryTimer();
  // Timer 7.
  void OnHideTimer();
  // The page turns to its hiding look now and timer 7 hides the window 500 ms later.
  void HideLater();
  // Shows the window in front again, also when the tray hid it; a pending hide is called off.
  void ShowFromTray();
  // Calls off a pending hide (timer 7), with the page's hiding look and the end that was to follow it; whether one
  // was pending.
  bool CancelPendingHide();
  // Timer 3 and the counters of a progress message.
  void CopyDownloadCounters();
  // The first statistics report, when none was sent yet.
  void SendFirstReport();
  // Posts the query kind to the request window; 0 when it is gone.
  int PostQuery(int kind);
  // A failed version query (2) or single-request download (3): the failure counted, the next try armed, or the
  // box at the third failure (Cancel ends the run).
  void RetryAfterFailure(int kind);
  // The box of a text and a link (may be empty) with the button type; its result. Not for silent runs.
  int ShowBox(const std::wstring& text, const std::wstring& link, int type);
  // The package is there, by whichever road: the package at g_packagePath, held since an earlier check
  // (g_heldPackage) or held now, is checked through its hold; then the installing screen, the offers and the
  // setup thread, to which the hold passes.
  void HandOverPackage();
  // Whether the held package may be run: the maker's valid Authenticode signature, read through the hold.
  static bool IsPackageAccepted(const HeldPackage& package);
  // The exit question on the page.
  void ShowExitQuestion();
  // Whether the page shows the exit question.
  bool ExitQuestionShown();
  // Records the outcome that a closing reason implies.
  void RecordCloseOutcome(int reason, LPARAM lParam);
  // The common close path for the reason, its outcome recorded first; true when the window stays (a report is
  // waited for). atOnce: nothing is waited for.
  bool RunClosePath(int reason, LPARAM lParam, bool atOnce);
  // Whether the run is on its way out, so that late answers of queries and downloads start nothing.
  bool Closing() const { return m_closeStarted; }

  RECT m_captionRect = {};
  SIZE m_minTrackSize = {};
  RECT m_contentRect = {};
  CFailureCounter m_failureCount;
  int m_pendingQuery = 0;
  UINT_PTR m_speedTimer = 0;
  CMutiDownloadHelper m_downloader;
  HANDLE m_downloadThread = nullptr;
  DWORD m_downloadThreadId = 0;
  std::atomic<int> m_downloadRunning{0};
  UINT_PTR m_watchdogTimer = 0;
  HANDLE m_threadDoneEvent = nullptr;
  HANDLE m_threadStopEvent = nullptr;
  NOTIFYICONDATAW m_trayIcon = {};
  HWND m_popupWnd = nullptr;
  bool m_popupShown = false;
  bool m_hiddenToTray = false;
  std::wstring m_feedbackReason;
  std::wstring m_feedbackSuggestion;
  // The common close path has run.
  bool m_closeStarted = false;
  // A close waits for the first report's end.
  bool m_closeWaitsForFirstReport = false;
  // The user is asked whether the ranged download that gave up is to be tried again.
  bool m_askingDownloadRetry = false;
  // The window ends the run once timer 7 has hidden it (the launch screen's Enter).
  bool m_endAfterHide = false;
  // The window's two icons and the tray icon's; the system does not free icons that it is given.
  ScopedIcon m_bigIcon;
  ScopedIcon m_smallIcon;
  ScopedIcon m_trayIconImage;
};
