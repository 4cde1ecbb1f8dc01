#include "installer/close_policy.h"

#include <gtest/gtest.h>

namespace {

// Has no default label; a step without a case here comes out as "?", which matches no table entry
// and so fails the comparison.
const char* Name(CloseStep step) {
  switch (step) {
    case CloseStep::kExitQuestion: return "exit question";
    case CloseStep::kExitQuestionShown: return "exit question, shown";
    case CloseStep::kHideToTray: return "hide to tray";
    case CloseStep::kEndNormally: return "post 3";
    case CloseStep::kDismissExitQuestion: return "dismiss";
    case CloseStep::kAskDownloadRetry: return "ask retry";
    case CloseStep::kNothing: return "nothing";
    case CloseStep::kClosePath: return "close path";
  }
  return "?";
}

// Every reason in every stage; the report waits and the already-started close only change 0, -1, 5 and 6.
TEST(ClosePolicyTest, StepsByReasonAndStage) {
  // One row is one reason with one lParam. Rows 0/0 and 0/1 differ in lParam alone and show that
  // the confirmation overrides the stage. Reasons 4 and 7 have no enumerator and pin the default
  // branch.
  struct Case {
    int reason;
    LPARAM lParam;
    const char* byStage[5];  // stages 0 to 4
  } cases[] = {
      {0, 0, {"exit question", "exit question", "hide to tray", "hide to tray", "post 3"}},
      {0, 1, {"close path", "close path", "close path", "close path", "close path"}},
      {1, 0, {"close path", "close path", "close path", "close path", "close path"}},
      {2, 0, {"close path", "close path", "close path", "close path", "close path"}},
      {3, 0, {"close path", "close path", "close path", "close path", "close path"}},
      {4, 0, {"close path", "close path", "close path", "close path", "close path"}},
      {5, 0, {"nothing", "nothing", "nothing", "nothing", "nothing"}},
      {6, 0, {"ask retry", "ask retry", "ask retry", "ask retry", "ask retry"}},
      {7, 0, {"close path", "close path", "close path", "close path", "close path"}},
      {-1, 0, {"exit question, shown", "exit question, shown", "exit question, shown", "exit question, shown",
               "exit question, shown"}},
      {-2, 0, {"close path", "close path", "close path", "close path", "close path"}},
      {-3, 0, {"dismiss", "dismiss", "dismiss", "dismiss", "dismiss"}},
  };
  for (const Case& c : cases) {
    for (int stage = 0; stage < 5; ++stage) {
      // Both flags stay false here, which is why reason 5 gives "nothing" and reason 6 "ask retry"
      // in all five columns.
      EXPECT_STREQ(Name(ChooseCloseStep(c.reason, c.lParam, stage, false, false)), c.byStage[stage])
          << "reason " << c.reason << ", lParam " << c.lParam << ", stage " << stage;
    }
  }
}

// The flags are independent inputs: reason 5 looks at waitingForFirstReport alone and reason 6 at
// closeStarted alone. The pairs with the other flag changed, such as 5 with false/false and
// false/true, prove that.
TEST(ClosePolicyTest, FirstReportEndAndDownloadFailureDependOnTheClose) {
  struct Case {
    int reason;
    bool waitingForFirstReport;
    bool closeStarted;
    const char* step;
  } cases[] = {
      {5, true, true, "close path"},   // a close waits for the first report
      {5, false, false, "nothing"},
      {5, false, true, "nothing"},
      {6, false, true, "nothing"},     // the echo of a download being stopped on the way out
      {6, true, true, "nothing"},
      {6, false, false, "ask retry"},
      {1, false, true, "close path"},  // the final report's end closes the window
  };
  for (const Case& c : cases) {
    // Stage 2 stands for all stages, since the reasons in this table (5, 6 and 1) are decided
    // without looking at it.
    EXPECT_STREQ(Name(ChooseCloseStep(c.reason, 0, 2, c.waitingForFirstReport, c.closeStarted)), c.step)
        << "reason " << c.reason << ", waiting " << c.waitingForFirstReport << ", started " << c.closeStarted;
  }
}

// Once the close path has run, a close asked for (Escape or a close control while the window hides, the tray
// menu's Exit chosen before) neither asks the exit question nor hides to the tray nor ends again, in any stage.
TEST(ClosePolicyTest, ClosesAskedForAfterTheCloseBeganDoNothing) {
  for (int stage = 0; stage < 5; ++stage) {
    EXPECT_STREQ(Name(ChooseCloseStep(0, 0, stage, false, true)), "nothing") << "stage " << stage;
    EXPECT_STREQ(Name(ChooseCloseStep(-1, 0, stage, false, true)), "nothing") << "stage " << stage;
    EXPECT_STREQ(Name(ChooseCloseStep(-3, 0, stage, false, true)), "dismiss") << "stage " << stage;
  }
}

// States 0 and 4 both mean that no report is running, so neither holds the window open.
TEST(ClosePolicyTest, WaitsByReportState) {
  EXPECT_EQ(ChooseCloseWait(0), CloseWait::kNone);
  EXPECT_EQ(ChooseCloseWait(1), CloseWait::kFirstReport);
  EXPECT_EQ(ChooseCloseWait(2), CloseWait::kSendFinalReport);
  EXPECT_EQ(ChooseCloseWait(3), CloseWait::kFinalReport);
  EXPECT_EQ(ChooseCloseWait(4), CloseWait::kNone);
}

}  // namespace
