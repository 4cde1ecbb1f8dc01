// Stands in for the main window until the HTML view exists: a never-shown window of the main window's class
// that closes itself as soon as it has been created and, like the main window, ends the message loop with 1
// when it is destroyed. It owns itself from its creation on.
#pragma once

#include "platform/atl/atlwin.h"

class CPlaceholderMainWnd
    : public ATL::CWindowImpl<CPlaceholderMainWnd, ATL::CWindow, ATL::CWinTraits<WS_POPUP, 0>> {
 public:
  DECLARE_WND_CLASS(L"HarbexWndCls")

  BEGIN_MSG_MAP(CPlaceholderMainWnd)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_WINDOWPOSCHANGING, OnWindowPosChanging)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

  void OnFinalMessage(HWND) override { delete this; }

 private:
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    PostMessage(WM_CLOSE);
    return 0;
  }
  // Keeps the window hidden whatever show command the program received.
  LRESULT OnWindowPosChanging(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&) {
    PostQuitMessage(1);
    return 0;
  }
};
