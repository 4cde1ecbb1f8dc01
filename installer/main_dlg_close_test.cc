// The main window's close handler carried out on a real window: which reasons keep the window and which destroy
// it, what reaches the request window, the exit question, the hiding to the tray, and the setup thread's
// hand-over at its end.
#include <gtest/gtest.h>

#include "installer/close_policy.h"
#include "installer/dialog_driver.h"
#include "installer/main_dlg_test_page.h"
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

}  // namespace
