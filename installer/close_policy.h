// The decisions of the main window's close handler. Every way of ending, and the two ways of stepping aside (the
// exit question and the hiding to the tray), reach the main window as WM_CLOSE with a reason code in wParam;
// these functions say what a reason does in an install stage and how the common close path waits for the
// statistics reports. They only decide; the window carries the step out.
#pragma once

#include <windows.h>

// Reason codes of the main window's WM_CLOSE.
enum CloseReason : int {
  kCloseAsked = 0,             // the close control, the page's "close", Escape; lParam 1: the exit confirmed
  kCloseFailed = 1,            // a failure that is not retried, or a report other than the first has ended
  kCloseNoRequestWindow = 2,   // the request window could not be made
  kCloseNormalEnd = 3,         // the setup has ended, or the launch screen is done
  kCloseFirstReportDone = 5,   // the first statistics report has ended
  kCloseDownloadGaveUp = 6,    // every worker of the multi-threaded download has given up
  kCloseTrayExit = -1,         // Exit in the tray menu
  kCloseNotPosted = -2,        // a query or a retry could not be posted
  kCloseQuestionDismissed = -3,  // the cancel button of the exit question
};

enum class CloseStep {
  kExitQuestion,           // the page shows the exit question; the window stays
  kExitQuestionShown,      // the same on the window brought back from the tray
  kHideToTray,             // the window hides to the tray 500 ms later; the popup shows once per run
  kEndNormally,            // WM_CLOSE 3 is posted to the window
  kDismissExitQuestion,    // the exit question disappears
  kAskDownloadRetry,       // the network-failure box: Retry restarts the workers, Cancel ends as failed
  kNothing,                // the window stays and nothing happens
  kClosePath,              // the common close path
};

// What a WM_CLOSE does in the stage (0 loading, 1 options, 2 download, 3 installing, 4 launch).
// waitingForFirstReport: an earlier close waits for the first report. closeStarted: the common close path has run
// already; a download failure that arrives after it is the echo of a download being stopped and is not asked
// about, and a close asked for (the close controls, Escape, the tray menu's Exit) neither asks again nor brings
// the window back: the run is on its way out.
CloseStep ChooseCloseStep(int reason, LPARAM lParam, int stage, bool waitingForFirstReport, bool closeStarted);

enum class CloseWait {
  kNone,             // nothing runs: the window closes at once
  kSendFinalReport,  // the first report has ended: the final one is sent and waited for when it started
  kFirstReport,      // the first report runs: its end (WM_CLOSE 5) takes the close path again
  kFinalReport,      // the final report runs: its end (WM_CLOSE 1) closes the window
};

// The common close path's wait, by the report state (0 none, 1 first running, 2 first done, 3 final running,
// 4 final done).
CloseWait ChooseCloseWait(int reportState);
