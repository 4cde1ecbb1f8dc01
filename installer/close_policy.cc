#include "installer/close_policy.h"

CloseStep ChooseCloseStep(int reason, LPARAM lParam, int stage, bool waitingForFirstReport, bool closeStarted) {
  switch (reason) {
    case kCloseAsked:
      if (lParam == 1) return CloseStep::kClosePath;
      if (closeStarted) return CloseStep::kNothing;
      if (stage == 0 || stage == 1) return CloseStep::kExitQuestion;
      if (stage == 2 || stage == 3) return CloseStep::kHideToTray;
      if (stage == 4) return CloseStep::kEndNormally;
      return CloseStep::kClosePath;
    case kCloseFirstReportDone:
      return waitingForFirstReport ? CloseStep::kClosePath : CloseStep::kNothing;
    case kCloseDownloadGaveUp:
      return closeStarted ? CloseStep::kNothing : CloseStep::kAskDownloadRetry;
    case kCloseTrayExit:
      return closeStarted ? CloseStep::kNothing : CloseStep::kExitQuestionShown;
    case kCloseQuestionDismissed:
      return CloseStep::kDismissExitQuestion;
    default:
      return CloseStep::kClosePath;
  }
}

CloseWait ChooseCloseWait(int reportState) {
  switch (reportState) {
    case 1: return CloseWait::kFirstReport;
    case 2: return CloseWait::kSendFinalReport;
    case 3: return CloseWait::kFinalReport;
    default: return CloseWait::kNone;
  }
}
