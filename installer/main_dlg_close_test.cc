// The main window's close handler carried out on a real window: which reasons keep the window and which destroy
// it, what reaches the request window, the exit question, the hiding to the tray, and the setup thread's
// hand-over at its end.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "installer/close_policy.h"
#include "installer/dialog_driver.h"
#include "installer/main_dlg_test_page.h"
#include "net/download_lock.h"
#include "state/process_state.h"

namespace {

using harbex_test::MessageRecorder;
using main_dlg_test::MainDlgFixture;

class MainDlgCloseTest : public ::testing::Test {
 protected:
  void Close(int reason, LPARAM lParam = 0) {
    PostMessageW(window_.hwnd(), WM_CLOSE, static_cast<WPARAM>(reason), lParam);
    window_.Pump(150);
  }
  int RequestWindowCloses() { return window_.requests().Count(WM_CLOSE); }

  MainDlgFixture window_;
};

TEST_F(MainDlgCloseTest, ReasonsByStageAndReportState) {
  struct Case {
    const char* name;
    int stage;
    int reportState;
    int reason;
    LPARAM lParam;
    bool stays;
    int requestWindowCloses;
    int installResult, installError;
  } cases[] = {
      {"close asked on the options screen", 1, 0, 0, 0, true, 0, 0, 0},
      {"close asked on the launch screen ends normally", 4, 0, 0, 0, false, 1, 0, 0},
      {"exit confirmed, no report", 1, 0, 0, 1, false, 1, 2, 1},
      {"failure, no report", 1, 0, 1, 0, false, 1, 0, 0},
      {"failure while the first report runs", 1, 1, 1, 0, true, 0, 0, 0},
      {"normal end while the final report runs", 3, 3, 3, 0, true, 0, 0, 0},
      {"normal end after the final report", 3, 4, 3, 0, false, 1, 0, 0},
      {"nobody's reason 4", 2, 4, 4, 0, false, 1, 0, 0},
      {"first report done, no close waiting", 2, 2, 5, 0, true, 0, 0, 0},
      {"not posted, first report running: at once", 0, 1, -2, 0, false, 0, 2, 2},
      {"not posted, nothing running", 0, 0, -2, 0, false, 1, 2, 2},
      {"exit question dismissed", 1, 0, -3, 0, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainDlgFixture window;
    ASSERT_NE(window.Open(c.stage), nullptr);
    g_reportState = c.reportState;
    PostMessageW(window.hwnd(), WM_CLOSE, static_cast<WPARAM>(c.reason), c.lParam);
    window.Pump(200);
    EXPECT_EQ(window.alive(), c.stays);
    EXPECT_EQ(window.requests().Count(WM_CLOSE), c.requestWindowCloses);
    EXPECT_EQ(g_installResult, c.installResult);
    EXPECT_EQ(g_installError, c.installError);
  }
}

// The system-failure box of a run without a request window: nothing of the flow goes on under it, not even the
// first query that the loading screen has armed, and the run ends once the box is answered.
TEST_F(MainDlgCloseTest, NothingStartsUnderTheSystemFailureBox) {
  ASSERT_NE(window_.Open(0), nullptr);
  const dialog_driver::DrivenResult answered = dialog_driver::ShowDriven(
      [&] { return static_cast<int>(SendMessageW(window_.hwnd(), WM_CLOSE, kCloseNoRequestWindow, 0)); },
      [](HWND box) {
        // Longer than the first query waits after the loading screen.
        Sleep(1500);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
      });
  ASSERT_TRUE(answered.shown);
  EXPECT_FALSE(answered.guardFired);
  window_.Pump(100);
  EXPECT_FALSE(window_.alive());
  EXPECT_EQ(window_.requests().Count(WM_Harbex_Message_SendQuery), 0);
  EXPECT_EQ(g_installError, 2);
}

TEST_F(MainDlgCloseTest, ExitQuestionShowsAndGoes) {
  ASSERT_NE(window_.Open(0), nullptr);
  Close(0);
  EXPECT_EQ(window_.Screen("alert"), L"exit");
  Close(-3);
  EXPECT_EQ(window_.Screen("alert"), L"");
  // Exit in the tray menu asks on a window brought back.
  ShowWindow(window_.hwnd(), SW_HIDE);
  Close(-1);
  EXPECT_EQ(window_.Screen("alert"), L"exit");
  EXPECT_TRUE(IsWindowVisible(window_.hwnd()));
  EXPECT_TRUE(window_.alive());
}

TEST_F(MainDlgCloseTest, CloseDuringTheDownloadHidesToTheTray) {
  ASSERT_NE(window_.Open(2), nullptr);
  Close(0);
  EXPECT_EQ(window_.Screen("autohide"), L"1");
  EXPECT_TRUE(IsWindowVisible(window_.hwnd()));
  ASSERT_TRUE(window_.PumpUntil([&] { return !IsWindowVisible(window_.hwnd()); }, 2000));
  EXPECT_EQ(window_.Screen("autohide"), L"0");
  EXPECT_TRUE(window_.alive());
  // A left click on the tray icon brings it back.
  SendMessageW(window_.hwnd(), WM_NOTIFY_MESSAGE, CMainDlg::kTrayIconId, WM_LBUTTONDOWN);
  EXPECT_TRUE(IsWindowVisible(window_.hwnd()));
}

// A close that waits for the first report goes on when it ends: the final report is sent then (here it ends at
// once) and the window closes; silent runs arm no hide timer.
TEST_F(MainDlgCloseTest, WaitingCloseGoesOnWhenTheFirstReportEnds) {
  ASSERT_NE(window_.Open(1), nullptr);
  g_reportState = 1;
  Close(1);
  EXPECT_TRUE(window_.alive());
  EXPECT_EQ(window_.Screen("autohide"), L"1");
  g_reportState = 4;
  Close(5);
  EXPECT_FALSE(window_.alive());
  EXPECT_EQ(RequestWindowCloses(), 1);
}

TEST_F(MainDlgCloseTest, SilentCloseDoesNotTouchThePage) {
  g_silentMode = 1;
  ASSERT_NE(window_.Open(1), nullptr);
  g_reportState = 3;
  Close(3);
  EXPECT_TRUE(window_.alive());
  EXPECT_FALSE(window_.Has(L"install_div", "autohide"));
  g_reportState = 4;
  Close(1);
  EXPECT_FALSE(window_.alive());
}

TEST(MainDlgHandOverTest, SetupEndShowsTheLaunchScreenOnlyWhenAskedForAndNotSilent) {
  struct Case {
    int showNewFeatures;
    int silent;
    bool launchScreen;
  } cases[] = {{1, 0, true}, {2, 0, true}, {2, 1, false}, {0, 0, false}, {3, 0, false}};
  for (const Case& c : cases) {
    MessageRecorder window;
    g_showNewFeatures = c.showNewFeatures;
    g_silentMode = c.silent;
    CMainDlg::HandOverAfterSetup(window.hwnd());
    window.PumpFor(50);
    EXPECT_EQ(window.Count(WM_HARBEX_MESSAGE_SHOWLAUNCHPAGE), c.launchScreen ? 1 : 0) << c.showNewFeatures;
    EXPECT_EQ(window.Count(WM_CLOSE, 3), c.launchScreen ? 0 : 1) << c.showNewFeatures;
  }
  g_showNewFeatures = 0;
  g_silentMode = 0;
}

TEST_F(MainDlgCloseTest, LaunchScreenHandedOverByMessageBringsTheWindowBack) {
  ASSERT_NE(window_.Open(3), nullptr);
  SendMessageW(window_.hwnd(), WM_TIMER, CMainDlg::kHideTimer, 0);
  ASSERT_FALSE(IsWindowVisible(window_.hwnd()));
  g_showNewFeatures = 1;
  CMainDlg::HandOverAfterSetup(window_.hwnd());
  window_.Pump(100);
  EXPECT_EQ(g_stage, 4);
  EXPECT_EQ(window_.Screen("page"), L"launch");
  EXPECT_TRUE(IsWindowVisible(window_.hwnd()));
}

// A Retry/Cancel box is modal: a close can run under it (here the exit confirmed, while the final report runs and
// the window waits for it). Whatever the box then answers starts nothing and records nothing: no retry of the
// query, no restart of the download, no second outcome.
TEST(MainDlgCloseRaceTest, AnswerOfABoxUnderWhichTheCloseRanStartsNothing) {
  struct Box {
    const char* name;
    int stage;
    std::function<void(HWND)> show;
  } boxes[] = {
      {"third failed version query", 0,
       [](HWND window) {
         for (int failure = 0; failure < 3; ++failure) {
           SendMessageW(window, WM_Harbex_Message_Process_Finished, 2, 0);
         }
       }},
      {"every download worker gave up", 2,
       [](HWND window) { SendMessageW(window, WM_CLOSE, kCloseDownloadGaveUp, 0); }},
  };
  for (const Box& box : boxes) {
    for (UINT answer : {IDRETRY, IDCANCEL}) {
      SCOPED_TRACE(testing::Message() << box.name << ", answered " << (answer == IDRETRY ? "Retry" : "Cancel"));
      MainDlgFixture window;
      ASSERT_NE(window.Open(box.stage), nullptr);
      // The loading screen's first query has gone out already.
      KillTimer(window.hwnd(), CMainDlg::kFirstQueryTimer);
      g_reportState = 3;
      const HWND main = window.hwnd();
      const dialog_driver::DrivenResult answered = dialog_driver::ShowDriven(
          [&] {
            box.show(main);
            return 0;
          },
          [&](HWND dialog) {
            PostMessageW(main, WM_CLOSE, kCloseAsked, 1);
            PostMessageW(dialog, WM_COMMAND, answer, 0);
          });
      ASSERT_TRUE(answered.shown);
      EXPECT_FALSE(answered.guardFired);
      // Longer than the retry after the box waits.
      window.Pump(1500);
      EXPECT_TRUE(window.alive());
      EXPECT_EQ(window.requests().Count(WM_Harbex_Message_SendQuery), 0);
      EXPECT_EQ(window.requests().Count(WM_CLOSE), 0) << "the request window is closed only after the report";
      EXPECT_EQ(g_installResult, 2);
      EXPECT_EQ(g_installError, 1) << "the outcome of the exit confirmed under the box";
    }
  }
}

// The exit question's Exit clicked again while the window hides and waits for the final report: the cancel
// report, built from the feedback that the click reads, is sent once; the time and the outcome stay.
TEST(MainDlgCloseRaceTest, ExitClickedTwiceSendsOneCancelReport) {
  MainDlgFixture window;
  ASSERT_NE(window.Open(1), nullptr);
  g_reportState = 3;
  SetElementAttribute(window.Find(L"install_div"), "alert", L"exit");
  SetElementChecked(window.Find(L"slow"), true);
  window.Click(L"BTN_EXIT");
  window.Pump(50);
  ASSERT_TRUE(window.alive());
  EXPECT_EQ(window.dlg()->feedbackReason(), L"slow");
  EXPECT_EQ(g_installError, 1);

  SetElementChecked(window.Find(L"slow"), false);
  SetElementChecked(window.Find(L"other"), true);
  g_downloadEndTime = 0;
  g_installError = 7;
  window.Click(L"BTN_EXIT");
  window.Pump(100);
  EXPECT_EQ(window.dlg()->feedbackReason(), L"slow") << "the second click built another cancel report";
  EXPECT_EQ(g_downloadEndTime, 0);
  EXPECT_EQ(g_installError, 7);
}

// Whether the tray knows the icon of the window.
bool TrayIconShown(HWND window) {
  NOTIFYICONDATAW icon = {};
  icon.cbSize = NOTIFYICONDATAW_V3_SIZE;
  icon.hWnd = window;
  icon.uID = CMainDlg::kTrayIconId;
  return Shell_NotifyIconW(NIM_MODIFY, &icon) != FALSE;
}

// The close path removes the tray icon; a click on it that was queued before, or the tray menu's Exit chosen
// before, finds a window on its way out: it stays hidden, without the exit question, and the outcome stays.
TEST(MainDlgCloseRaceTest, TrayAfterTheCloseBeganBringsNothingBack) {
  MainDlgFixture window;
  ASSERT_NE(window.Open(2), nullptr);
  window.dlg()->AddTrayIcon(L"Torvane", CMainDlg::kTrayIconId);
  EXPECT_TRUE(TrayIconShown(window.hwnd()));
  g_reportState = 3;
  PostMessageW(window.hwnd(), WM_CLOSE, kCloseFailed, 0);
  ASSERT_TRUE(window.PumpUntil([&] { return !IsWindowVisible(window.hwnd()); }, 5000));
  EXPECT_FALSE(TrayIconShown(window.hwnd()));

  SendMessageW(window.hwnd(), WM_NOTIFY_MESSAGE, CMainDlg::kTrayIconId, WM_LBUTTONDOWN);
  PostMessageW(window.hwnd(), WM_CLOSE, static_cast<WPARAM>(kCloseTrayExit), 0);
  window.Pump(700);
  EXPECT_TRUE(window.alive());
  EXPECT_FALSE(IsWindowVisible(window.hwnd()));
  EXPECT_EQ(window.Screen("alert"), L"");
  EXPECT_EQ(g_installResult, 0);
  EXPECT_EQ(g_installError, 0);
}

// The window brought back while its hide to the tray is still to come (the 500 ms after a close during the
// download or the installing) stays: the hide is called off, and the page loses its hiding look.
TEST(MainDlgCloseRaceTest, WindowBroughtBackIsNotHiddenByThePendingHide) {
  struct Way {
    const char* name;
    int stage;
    std::function<void(HWND)> bringBack;
  } ways[] = {
      {"a left click on the tray icon", 2,
       [](HWND main) { SendMessageW(main, WM_NOTIFY_MESSAGE, CMainDlg::kTrayIconId, WM_LBUTTONDOWN); }},
      {"the launch screen after the setup", 3,
       [](HWND main) { PostMessageW(main, WM_HARBEX_MESSAGE_SHOWLAUNCHPAGE, 0, 0); }},
      {"the exit question from the tray menu", 2,
       [](HWND main) { PostMessageW(main, WM_CLOSE, static_cast<WPARAM>(kCloseTrayExit), 0); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    MainDlgFixture window;
    ASSERT_NE(window.Open(way.stage), nullptr);
    SendMessageW(window.hwnd(), WM_CLOSE, kCloseAsked, 0);
    ASSERT_EQ(window.Screen("autohide"), L"1");
    way.bringBack(window.hwnd());
    // Longer than the hide waits.
    window.Pump(1000);
    EXPECT_TRUE(window.alive());
    EXPECT_TRUE(IsWindowVisible(window.hwnd()));
    EXPECT_EQ(window.Screen("autohide"), L"0");
  }
}

// Holds the downloader's lock on a thread of its own, as a worker stuck in a write would, until it is released,
// or by itself until a minute has passed: a thread that waits for the lock then goes on, so that the test fails
// instead of hanging.
class StuckLockHolder {
 public:
  StuckLockHolder()
      : held_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = CreateThread(nullptr, 0, &Hold, this, 0, nullptr);
    WaitForSingleObject(held_, 10000);
  }
  ~StuckLockHolder() {
    SetEvent(release_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(release_);
    CloseHandle(held_);
  }
  StuckLockHolder(const StuckLockHolder&) = delete;
  StuckLockHolder& operator=(const StuckLockHolder&) = delete;

  // Whether the holder let go by itself: something waited for the lock all that time.
  bool gaveUp() const { return gaveUp_; }

 private:
  static constexpr DWORD kHoldMs = 60000;

  static DWORD WINAPI Hold(LPVOID parameter) {
    StuckLockHolder* holder = static_cast<StuckLockHolder*>(parameter);
    CDownloadLockGuard lock;
    SetEvent(holder->held_);
    holder->gaveUp_ = WaitForSingleObject(holder->release_, kHoldMs) == WAIT_TIMEOUT;
    return 0;
  }

  HANDLE held_;
  HANDLE release_;
  HANDLE thread_ = nullptr;
  std::atomic<bool> gaveUp_{false};
};

// The ranged download's thread is stuck on the downloader's lock and does not answer its stop: the close path
// ends it once the bound has passed and goes on. The lock stays held, and the window, which still waits for the
// final report, handles the progress and the counters' timer without waiting for it.
TEST(MainDlgCloseRaceTest, CloseEndsADownloadThreadThatDoesNotAnswer) {
  MainDlgFixture window;
  g_packageUrl = "http://127.0.0.1:1/kz_setup.exe";
  g_packageMd5 = "0123456789ABCDEF0123456789ABCDEF";
  g_packageSize = 1000;
  ASSERT_NE(window.Open(2), nullptr);
  StuckLockHolder stuck;
  SendMessageW(window.hwnd(), WM_Harbex_Message_FileSize_Done, 1000, 1);
  window.Pump(200);

  g_reportState = 3;
  SendMessageW(window.hwnd(), WM_CLOSE, kCloseFailed, 0);
  EXPECT_TRUE(window.alive());
  SendMessageW(window.hwnd(), CAsynDataDown_Progress, 50, 0);
  SendMessageW(window.hwnd(), WM_TIMER, CMainDlg::kSpeedTimer, 0);
  EXPECT_FALSE(stuck.gaveUp()) << "the window waited for the lock";
  EXPECT_EQ(g_totalDownloaded, 500u);
  // No later message of the download starts anything on the way out.
  PostMessageW(window.hwnd(), WM_HARBEX_MESSAGE_DOWNLOADWAITING, 0, 0);
  PostMessageW(window.hwnd(), WM_CLOSE, kCloseDownloadGaveUp, 0);
  window.Pump(200);
  EXPECT_TRUE(window.alive());
  EXPECT_FALSE(KillTimer(window.hwnd(), CMainDlg::kWatchdogTimer)) << "the watchdog runs";
  EXPECT_EQ(window.requests().Count(WM_Harbex_Message_SendQuery), 0);
}

}  // namespace
