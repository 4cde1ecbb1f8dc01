#include "atldlgs.h"

#include <gtest/gtest.h>

namespace {

const UINT kAnswerMessage = WM_APP + 1;

// The test dialog of atl_dialog_test.rc, with a map that records what reached it.
class TestDialog : public ATL::CDialogImpl<TestDialog> {
 public:
  enum { IDD = 200 };

  BEGIN_MSG_MAP(TestDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(kAnswerMessage, OnAnswer)
    COMMAND_ID_HANDLER(IDOK, OnCommand)
    COMMAND_ID_HANDLER(IDCANCEL, OnCommand)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&) {
    initParam = lParam;
    initWindow = m_hWnd;
    if (destroyInInit) {
      DestroyWindow();
      PostQuitMessage(2);
    }
    if (endInInit) PostMessage(WM_COMMAND, IDOK);
    return TRUE;
  }
  LRESULT OnAnswer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    bHandled = wParam != 0;  // wParam 0: leave it to the dialog manager
    return 42;
  }
  LRESULT OnCommand(WORD, WORD id, HWND, BOOL&) {
    lastCommand = id;
    if (endInInit) EndDialog(id == IDOK ? 7 : 8);
    return 0;
  }
  void OnFinalMessage(HWND hWnd) override {
    ++finalMessages;
    finalWindow = hWnd;
  }

  bool destroyInInit = false;
  bool endInInit = false;
  LPARAM initParam = 0;
  HWND initWindow = nullptr;
  int lastCommand = 0;
  int finalMessages = 0;
  HWND finalWindow = nullptr;
};

TEST(AtlDialog, ModelessDialogRunsItsMapFromInitToFinalMessage) {
  TestDialog dialog;
  HWND hWnd = dialog.Create(nullptr, 1234);
  ASSERT_NE(nullptr, hWnd);
  EXPECT_EQ(hWnd, dialog.m_hWnd);
  EXPECT_EQ(hWnd, dialog.initWindow);  // WM_INITDIALOG ran inside Create, attached already
  EXPECT_EQ(1234, dialog.initParam);
  EXPECT_EQ(&dialog, ATL::CDialogImplBase::FromHandle(hWnd));
  EXPECT_FALSE(::IsWindowVisible(hWnd));

  // A handled message answers through DWLP_MSGRESULT; an unhandled one gets the dialog manager's 0.
  EXPECT_EQ(42, ::SendMessageW(hWnd, kAnswerMessage, 1, 0));
  EXPECT_EQ(0, ::SendMessageW(hWnd, kAnswerMessage, 0, 0));
  ::SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_EQ(IDCANCEL, dialog.lastCommand);
  EXPECT_EQ(nullptr, dialog.Create(nullptr));  // one dialog per object

  EXPECT_TRUE(dialog.DestroyWindow());
  EXPECT_FALSE(::IsWindow(hWnd));
  EXPECT_EQ(nullptr, dialog.m_hWnd);
  EXPECT_EQ(1, dialog.finalMessages);
  EXPECT_EQ(hWnd, dialog.finalWindow);
  EXPECT_EQ(nullptr, ATL::CDialogImplBase::FromHandle(hWnd));
}

TEST(AtlDialog, DialogDestroyedInInitCountsAsCreatedAndKeepsWhatItPosted) {
  TestDialog dialog;
  dialog.destroyInInit = true;
  HWND hWnd = dialog.Create(nullptr);
  EXPECT_NE(nullptr, hWnd);
  EXPECT_FALSE(::IsWindow(hWnd));
  EXPECT_EQ(1, dialog.finalMessages);  // delivered once Create knew the outcome
  EXPECT_EQ(hWnd, dialog.finalWindow);
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0)) ::DispatchMessageW(&msg);
  EXPECT_EQ(2, static_cast<int>(msg.wParam));
}

TEST(AtlDialog, ModalDialogReturnsTheCodeOfEndDialog) {
  TestDialog dialog;
  dialog.endInInit = true;
  EXPECT_EQ(7, dialog.DoModal(nullptr, 5));
  EXPECT_EQ(5, dialog.initParam);
  EXPECT_EQ(IDOK, dialog.lastCommand);
  EXPECT_EQ(1, dialog.finalMessages);
}

// A resource id that the module does not hold.
class MissingDialog : public ATL::CDialogImpl<MissingDialog> {
 public:
  enum { IDD = 4711 };
  BEGIN_MSG_MAP(MissingDialog)
  END_MSG_MAP()
  void OnFinalMessage(HWND) override { ++finalMessages; }
  int finalMessages = 0;
};

TEST(AtlDialog, MissingResourceFailsWithoutFinalMessage) {
  MissingDialog dialog;
  EXPECT_EQ(nullptr, dialog.Create(nullptr));
  EXPECT_EQ(-1, dialog.DoModal(nullptr));
  EXPECT_EQ(0, dialog.finalMessages);
  // The failed creation left nothing behind for the next window of the thread.
  EXPECT_EQ(nullptr, ATL::AtlExtractCreateWndData());
}

}  // namespace
