// CSyncActiveFrame<T>: keeps the caption of a window's top-level frame looking active while the window itself
// is active, as a floating tool window of that frame. T chains its message map before the view's map. The
// setting lives in the window's style bit 0x100.
#pragma once

#include <windows.h>

#include "atlwin.h"

template <class T>
class CSyncActiveFrame {
 public:
  enum { kSyncActiveBit = 0x100, kFloatStatusMessage = 0x036D };

  bool stayActive = true;

  BEGIN_MSG_MAP(CSyncActiveFrame)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_INITDIALOG, OnCreate)
    MESSAGE_HANDLER(WM_NCACTIVATE, OnNcActivate)
    MESSAGE_HANDLER(WM_ACTIVATE, OnActivate)
    MESSAGE_HANDLER(kFloatStatusMessage, OnFloatStatus)
  END_MSG_MAP()

  bool IsSyncActive() const { return (::GetWindowLongW(Window(), GWL_STYLE) & kSyncActiveBit) != 0; }

  // The window itself when it is a child; otherwise the last window reached by stepping to the parent while
  // the current window is a child, else to its owner.
  static HWND TopLevelFrame(HWND window) {
    if (window == nullptr || (::GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0) return window;
    HWND current = window;
    for (;;) {
      HWND next = (::GetWindowLongW(current, GWL_STYLE) & WS_CHILD) != 0 ? ::GetParent(current)
                                                                         : ::GetWindow(current, GW_OWNER);
      if (next == nullptr) return current;
      current = next;
    }
  }

 protected:
  LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    HWND window = Window();
    if (::IsWindow(window) && !IsSyncActive()) {
      ::SetWindowLongW(window, GWL_STYLE, ::GetWindowLongW(window, GWL_STYLE) | kSyncActiveBit);
    }
    handled = FALSE;
    return 0;
  }

  LRESULT OnNcActivate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    HWND window = Window();
    const bool child = (::GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0;
    if (!child && TopLevelFrame(window) == window && IsSyncActive()) {
      return ::DefWindowProcW(window, WM_NCACTIVATE, ::IsWindowEnabled(window) && stayActive, 0);
    }
    return ::DefWindowProcW(window, msg, wParam, lParam);
  }

  LRESULT OnActivate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    HWND window = Window();
    HWND top = TopLevelFrame(window);
    HWND foreground = ::GetForegroundWindow();
    const UINT state = LOWORD(wParam);
    HWND other = reinterpret_cast<HWND>(lParam);
    HWND act = state != WA_INACTIVE ? window : other;
    stayActive = false;
    if (::IsWindow(act)) {
      stayActive = act == top || (TopLevelFrame(act) == top && IsSyncActive() &&
                                  ::SendMessageW(act, kFloatStatusMessage, kSyncActiveBit, 0) == 1);
      if (stayActive && state == WA_INACTIVE && foreground != top) stayActive = false;
    }
    ::SendMessageW(top, WM_NCACTIVATE, stayActive, 0);
    if (state == WA_INACTIVE) {
      if (top != window && (!::IsWindow(foreground) || TopLevelFrame(foreground) != top)) {
        ::SendMessageW(top, WM_ACTIVATE, WA_INACTIVE, lParam);
      }
    } else if (top != window && other != top) {
      stayActive = true;
      ::SendMessageW(top, WM_ACTIVATE, WA_CLICKACTIVE, 0);
    }
    return 0;
  }

  LRESULT OnFloatStatus(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    return (wParam & kSyncActiveBit) != 0 && IsSyncActive() ? 1 : 0;
  }

 private:
  HWND Window() const { return static_cast<const T*>(this)->m_hWnd; }
};
