/*
 * Exercises the mixin on a real popup window and its frame search on plain system windows. The
 * popup chains the mixin's message map, so creating it sets the style bit that the later status
 * query depends on. Activation handling is not exercised here.
 */
#include "htmlview/sync_active_frame.h"

#include <gtest/gtest.h>

namespace {

class CFloatingWindow : public ATL::CWindowImpl<CFloatingWindow, ATL::CWindow, ATL::CWinTraits<WS_POPUP, 0>>,
                        public CSyncActiveFrame<CFloatingWindow> {
 public:
  DECLARE_WND_CLASS(L"HarbexTestFloatingCls")
  BEGIN_MSG_MAP(CFloatingWindow)
    CHAIN_MSG_MAP(CSyncActiveFrame<CFloatingWindow>)
  END_MSG_MAP()
};

TEST(CSyncActiveFrame, MarksTheWindowAndAnswersTheFloatStatus) {
  CFloatingWindow window;
  RECT rect = {0, 0, 100, 100};
  ASSERT_NE(window.Create(nullptr, rect), nullptr);
  EXPECT_TRUE(window.IsSyncActive());
  // The answer is 1 only when the style bit is set and wParam carries the same bit.
  EXPECT_EQ(window.SendMessage(0x036D, 0x100, 0), 1);
  EXPECT_EQ(window.SendMessage(0x036D, 0, 0), 0);
  EXPECT_EQ(CFloatingWindow::TopLevelFrame(window.m_hWnd), window.m_hWnd);
  window.DestroyWindow();
}

TEST(CSyncActiveFrame, TopLevelFrameFollowsOwnersAndParents) {
  HWND frame = CreateWindowExW(0, L"STATIC", L"frame", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  HWND owned = CreateWindowExW(0, L"STATIC", L"owned", WS_POPUP, 0, 0, 50, 50, frame, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, L"STATIC", L"child", WS_CHILD, 0, 0, 10, 10, owned, nullptr, nullptr, nullptr);
  ASSERT_TRUE(frame && owned && child);
  EXPECT_EQ(CSyncActiveFrame<CFloatingWindow>::TopLevelFrame(owned), frame);
  EXPECT_EQ(CSyncActiveFrame<CFloatingWindow>::TopLevelFrame(child), child) << "a child is its own frame";
  // Destroying the owner also destroys the window it owns and, with that, the child.
  DestroyWindow(frame);
}

}  // namespace
