// Our ATL-style window layer: the window-handle wrapper CWindow, style traits, message maps and the window
// implementation template CWindowImpl, without thunks. A window of a CWindowImpl class finds its object through
// a window property that is set at the window's first message; the object is handed to that first message
// through a thread-local slot filled by Create.
#pragma once

#include "atlbase.h"

// The message number of a reflected notification (as in olectl.h).
#ifndef OCM__BASE
#define OCM__BASE (WM_USER + 0x1c00)
#endif

namespace ATL {

// The thread-local slot through which Create hands the object to its window's first message. The dialog layer
// uses the same hand-off.
inline void*& AtlCreateWndDataSlot() {
  static thread_local void* data = nullptr;
  return data;
}
inline void AtlSetCreateWndData(void* object) { AtlCreateWndDataSlot() = object; }
// Takes the object that Create stored on this thread and empties the slot; null when there is none.
inline void* AtlExtractCreateWndData() {
  void* object = AtlCreateWndDataSlot();
  AtlCreateWndDataSlot() = nullptr;
  return object;
}

// The lock of the window-class registrations of this module.
inline CComCriticalSection& AtlWinModuleLock() {
  static CComCriticalSection lock;
  return lock;
}

// A window handle and the common operations on it. The wrapper owns nothing.
class CWindow {
 public:
  static inline RECT rcDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
  HWND m_hWnd;

  CWindow(HWND hWnd = nullptr) : m_hWnd(hWnd) {}
  CWindow& operator=(HWND hWnd) {
    m_hWnd = hWnd;
    return *this;
  }
  operator HWND() const { return m_hWnd; }

  // The class that a CWindowImpl over this type superclasses; null for a plain window.
  static LPCWSTR GetWndClassName() { return nullptr; }

  void Attach(HWND hWndNew) { m_hWnd = hWndNew; }
  HWND Detach() {
    HWND hWnd = m_hWnd;
    m_hWnd = nullptr;
    return hWnd;
  }

  // Creates a window of an existing class; a null rectangle stands for rcDefault. Returns the new handle (also
  // kept), null on failure.
  HWND Create(LPCWSTR lpstrWndClass, HWND hWndParent, _U_RECT rect = nullptr, LPCWSTR szWindowName = nullptr,
              DWORD dwStyle = 0, DWORD dwExStyle = 0, _U_MENUorID MenuOrID = 0U, LPVOID lpCreateParam = nullptr) {
    const RECT& rc = rect.m_lpRect != nullptr ? *rect.m_lpRect : rcDefault;
    m_hWnd = ::CreateWindowExW(dwExStyle, lpstrWndClass, szWindowName, dwStyle, rc.left, rc.top, RectWidth(rc),
                               RectHeight(rc), hWndParent, MenuOrID.m_hMenu, AtlGetThisModule(), lpCreateParam);
    return m_hWnd;
  }
  // Destroys the window and forgets the handle.
  BOOL DestroyWindow() {
    if (!::DestroyWindow(m_hWnd)) return FALSE;
    m_hWnd = nullptr;
    return TRUE;
  }

  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
  BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
  BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  BOOL BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }
  HWND SetFocus() { return ::SetFocus(m_hWnd); }
  HWND SetCapture() { return ::SetCapture(m_hWnd); }

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
  }

  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
  }
  BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

  BOOL GetClientRect(LPRECT lpRect) const { return ::GetClientRect(m_hWnd, lpRect); }
  BOOL GetWindowRect(LPRECT lpRect) const { return ::GetWindowRect(m_hWnd, lpRect); }
  BOOL MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) {
    return ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
  }
  BOOL MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE) {
    return ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, RectWidth(*lpRect), RectHeight(*lpRect), bRepaint);
  }
  BOOL SetWindowPos(HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    return ::SetWindowPos(m_hWnd, hWndInsertAfter, x, y, cx, cy, nFlags);
  }
  BOOL SetWindowPos(HWND hWndInsertAfter, LPCRECT lpRect, UINT nFlags) {
    return ::SetWindowPos(m_hWnd, hWndInsertAfter, lpRect->left, lpRect->top, RectWidth(*lpRect),
                          RectHeight(*lpRect), nFlags);
  }
  BOOL ClientToScreen(LPPOINT lpPoint) const { return ::ClientToScreen(m_hWnd, lpPoint); }
  BOOL ClientToScreen(LPRECT lpRect) const {
    LPPOINT corners = reinterpret_cast<LPPOINT>(lpRect);
    return ::ClientToScreen(m_hWnd, &corners[0]) && ::ClientToScreen(m_hWnd, &corners[1]);
  }
  BOOL ScreenToClient(LPPOINT lpPoint) const { return ::ScreenToClient(m_hWnd, lpPoint); }
  BOOL ScreenToClient(LPRECT lpRect) const {
    LPPOINT corners = reinterpret_cast<LPPOINT>(lpRect);
    return ::ScreenToClient(m_hWnd, &corners[0]) && ::ScreenToClient(m_hWnd, &corners[1]);
  }
  int MapWindowPoints(HWND hWndTo, LPPOINT lpPoint, UINT nCount) const {
    return ::MapWindowPoints(m_hWnd, hWndTo, lpPoint, nCount);
  }

  BOOL SetWindowText(LPCWSTR lpszString) { return ::SetWindowTextW(m_hWnd, lpszString); }
  int GetWindowText(LPWSTR lpszStringBuf, int nMaxCount) const {
    return ::GetWindowTextW(m_hWnd, lpszStringBuf, nMaxCount);
  }
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }

  CWindow GetParent() const { return CWindow(::GetParent(m_hWnd)); }
  CWindow SetParent(HWND hWndNewParent) { return CWindow(::SetParent(m_hWnd, hWndNewParent)); }
  CWindow GetWindow(UINT nCmd) const { return CWindow(::GetWindow(m_hWnd, nCmd)); }
  // The top-level window above this one: the first ancestor that is not a child window.
  CWindow GetTopLevelParent() const {
    HWND hWnd = m_hWnd;
    while (hWnd != nullptr && (::GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD)) hWnd = ::GetParent(hWnd);
    return CWindow(hWnd);
  }
  CWindow GetDlgItem(int nID) const { return CWindow(::GetDlgItem(m_hWnd, nID)); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
  // Removes and adds style bits; with nFlags, also refreshes the frame through SetWindowPos with those flags.
  // False when the style did not change.
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0) {
    return ModifyStyleAt(GWL_STYLE, dwRemove, dwAdd, nFlags);
  }
  BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0) {
    return ModifyStyleAt(GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
  }
  LONG_PTR GetWindowLongPtr(int nIndex) const { return ::GetWindowLongPtrW(m_hWnd, nIndex); }
  LONG_PTR SetWindowLongPtr(int nIndex, LONG_PTR dwNewLong) { return ::SetWindowLongPtrW(m_hWnd, nIndex, dwNewLong); }

  BOOL Invalidate(BOOL bErase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, bErase); }
  BOOL InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE) { return ::InvalidateRect(m_hWnd, lpRect, bErase); }
  void SetRedraw(BOOL bRedraw = TRUE) { ::SendMessageW(m_hWnd, WM_SETREDRAW, bRedraw, 0); }
  HDC GetDC() { return ::GetDC(m_hWnd); }
  int ReleaseDC(HDC hDC) { return ::ReleaseDC(m_hWnd, hDC); }

  void SetFont(HFONT hFont, BOOL bRedraw = TRUE) {
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), MAKELPARAM(bRedraw, 0));
  }
  HFONT GetFont() const { return reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)); }
  HICON SetIcon(HICON hIcon, BOOL bBigIcon = TRUE) {
    return reinterpret_cast<HICON>(
        ::SendMessageW(m_hWnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
  }

  // Centres the window on hWndCenter; without one, on its parent (child window) or its visible owner, else on
  // the work area of its monitor. A top-level window is kept inside that work area.
  BOOL CenterWindow(HWND hWndCenter = nullptr) {
    const DWORD dwStyle = GetStyle();
    const bool child = (dwStyle & WS_CHILD) != 0;
    if (hWndCenter == nullptr) hWndCenter = child ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    RECT rcWindow;
    if (!::GetWindowRect(m_hWnd, &rcWindow)) return FALSE;
    RECT rcArea;
    RECT rcCenter;
    if (!child) {
      if (hWndCenter != nullptr) {
        const DWORD centerStyle = static_cast<DWORD>(::GetWindowLongW(hWndCenter, GWL_STYLE));
        if (!(centerStyle & WS_VISIBLE) || (centerStyle & WS_MINIMIZE)) hWndCenter = nullptr;
      }
      MONITORINFO monitor = {sizeof(monitor)};
      HMONITOR hMonitor = ::MonitorFromWindow(hWndCenter != nullptr ? hWndCenter : m_hWnd, MONITOR_DEFAULTTONEAREST);
      if (!::GetMonitorInfoW(hMonitor, &monitor)) return FALSE;
      rcArea = monitor.rcWork;
      if (hWndCenter == nullptr) {
        rcCenter = rcArea;
      } else {
        ::GetWindowRect(hWndCenter, &rcCenter);
      }
    } else {
      HWND hWndParent = ::GetParent(m_hWnd);
      if (hWndParent == nullptr || hWndCenter == nullptr) return FALSE;
      ::GetClientRect(hWndParent, &rcArea);
      ::GetClientRect(hWndCenter, &rcCenter);
      ::MapWindowPoints(hWndCenter, hWndParent, reinterpret_cast<LPPOINT>(&rcCenter), 2);
    }
    const int width = RectWidth(rcWindow);
    const int height = RectHeight(rcWindow);
    int left = (rcCenter.left + rcCenter.right) / 2 - width / 2;
    int top = (rcCenter.top + rcCenter.bottom) / 2 - height / 2;
    if (left + width > rcArea.right) left = rcArea.right - width;
    if (left < rcArea.left) left = rcArea.left;
    if (top + height > rcArea.bottom) top = rcArea.bottom - height;
    if (top < rcArea.top) top = rcArea.top;
    return ::SetWindowPos(m_hWnd, nullptr, left, top, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

 protected:
  // Width and height in unsigned arithmetic, so that rcDefault's CW_USEDEFAULT corners do not overflow.
  static int RectWidth(const RECT& rc) {
    return static_cast<int>(static_cast<unsigned>(rc.right) - static_cast<unsigned>(rc.left));
  }
  static int RectHeight(const RECT& rc) {
    return static_cast<int>(static_cast<unsigned>(rc.bottom) - static_cast<unsigned>(rc.top));
  }

 private:
  BOOL ModifyStyleAt(int nIndex, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    const DWORD dwStyle = static_cast<DWORD>(::GetWindowLongW(m_hWnd, nIndex));
    const DWORD dwNewStyle = (dwStyle & ~dwRemove) | dwAdd;
    if (dwStyle == dwNewStyle) return FALSE;
    ::SetWindowLongW(m_hWnd, nIndex, static_cast<LONG>(dwNewStyle));
    if (nFlags != 0) {
      ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    }
    return TRUE;
  }
};

// Default styles of a window class: a style argument of 0 takes the traits' style.
template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0>
class CWinTraits {
 public:
  static DWORD GetWndStyle(DWORD dwStyle) { return dwStyle == 0 ? t_dwStyle : dwStyle; }
  static DWORD GetWndExStyle(DWORD dwExStyle) { return dwExStyle == 0 ? t_dwExStyle : dwExStyle; }
};

typedef CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0> CControlWinTraits;

// The message being processed, with the handled flag of the message map.
struct _ATL_MSG : public MSG {
  BOOL bHandled;
  _ATL_MSG(HWND hWnd, UINT uMsg, WPARAM wParamIn, LPARAM lParamIn, BOOL bHandledIn = TRUE) : bHandled(bHandledIn) {
    hwnd = hWnd;
    message = uMsg;
    wParam = wParamIn;
    lParam = lParamIn;
    time = 0;
    pt.x = pt.y = 0;
  }
};

// Anything with a message map. dwMsgMapID selects an alternate map (0: the main one). Returns TRUE when the
// map consumed the message; lResult is then the window procedure's answer.
class CMessageMap {
 public:
  virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD dwMsgMapID) = 0;
};

// A registered window class, declared by DECLARE_WND_CLASS or DECLARE_WND_SUPERCLASS and registered on the
// first creation of a window of its class.
struct CWndClassInfo {
  WNDCLASSEXW m_wc;
  LPCWSTR m_lpszOrigName;  // the class to superclass, or null
  WNDPROC pWndProc;        // the superclassed class's own procedure
  LPCWSTR m_lpszCursorID;
  BOOL m_bSystemCursor;
  ATOM m_atom;
  WCHAR m_szAutoName[5 + sizeof(void*) * 2 + 1];

  // Registers the class for this module once, with startProc as its procedure unless the declaration named
  // one (a superclass takes the original class's settings with its own name, procedure and module); an
  // unnamed class gets the name "ATL:<address>". For a superclass, *pProc receives the original class's
  // procedure. Returns the class atom, 0 when the original class is unknown or the registration failed (a
  // later call tries again).
  ATOM Register(WNDPROC* pProc, WNDPROC startProc) {
    CComCritSecLock lock(AtlWinModuleLock());
    if (m_atom == 0) {
      HINSTANCE hInstance = AtlGetThisModule();
      if (m_wc.lpfnWndProc == nullptr) m_wc.lpfnWndProc = startProc;
      if (m_lpszOrigName != nullptr) {
        WNDCLASSEXW original = {sizeof(original)};
        if (!::GetClassInfoExW(nullptr, m_lpszOrigName, &original) &&
            !::GetClassInfoExW(hInstance, m_lpszOrigName, &original)) {
          return 0;
        }
        LPCWSTR name = m_wc.lpszClassName;
        WNDPROC proc = m_wc.lpfnWndProc;
        m_wc = original;
        m_wc.cbSize = sizeof(m_wc);
        m_wc.lpszClassName = name;
        m_wc.lpfnWndProc = proc;
        pWndProc = original.lpfnWndProc;
      } else if (m_lpszCursorID != nullptr) {
        m_wc.hCursor = ::LoadCursorW(m_bSystemCursor ? nullptr : hInstance, m_lpszCursorID);
      }
      m_wc.hInstance = hInstance;
      m_wc.style &= ~CS_GLOBALCLASS;
      if (m_wc.lpszClassName == nullptr) {
        wsprintfW(m_szAutoName, L"ATL:%p", static_cast<void*>(&m_wc));
        m_wc.lpszClassName = m_szAutoName;
      }
      WNDCLASSEXW existing = {sizeof(existing)};
      m_atom = static_cast<ATOM>(::GetClassInfoExW(m_wc.hInstance, m_wc.lpszClassName, &existing));
      if (m_atom == 0) m_atom = ::RegisterClassExW(&m_wc);
    }
    if (m_lpszOrigName != nullptr && m_atom != 0) *pProc = pWndProc;
    return m_atom;
  }
};

// Common root of the window implementations: the current message, the destroyed state and the reflection of
// notifications to the child controls that sent them.
template <class TBase = CWindow>
class CWindowImplRoot : public TBase, public CMessageMap {
 public:
  enum { WINSTATE_DESTROYED = 0x00000001, WINSTATE_CREATING = 0x00000002 };

  const _ATL_MSG* m_pCurrentMsg = nullptr;
  DWORD m_dwState = 0;

  virtual ~CWindowImplRoot() {}

  const _ATL_MSG* GetCurrentMessage() const { return m_pCurrentMsg; }

  // Sends the notification to the child control that it came from, as OCM__BASE + message. bHandled becomes
  // FALSE when the message names no child.
  LRESULT ReflectNotifications(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    HWND hWndChild = nullptr;
    switch (uMsg) {
      case WM_COMMAND:
      case WM_VKEYTOITEM:
      case WM_CHARTOITEM:
      case WM_HSCROLL:
      case WM_VSCROLL:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORMSGBOX:
      case WM_CTLCOLORSCROLLBAR:
      case WM_CTLCOLORSTATIC:
        hWndChild = reinterpret_cast<HWND>(lParam);
        break;
      case WM_NOTIFY:
        if (lParam != 0) hWndChild = reinterpret_cast<LPNMHDR>(lParam)->hwndFrom;
        break;
      case WM_PARENTNOTIFY:
        if (LOWORD(wParam) == WM_CREATE || LOWORD(wParam) == WM_DESTROY) {
          hWndChild = reinterpret_cast<HWND>(lParam);
        } else {
          hWndChild = ::GetDlgItem(this->m_hWnd, HIWORD(wParam));
        }
        break;
      case WM_DRAWITEM:
        if (wParam != 0 && lParam != 0) hWndChild = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)->hwndItem;
        break;
      case WM_MEASUREITEM:
        if (wParam != 0 && lParam != 0) {
          hWndChild = ::GetDlgItem(this->m_hWnd, reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)->CtlID);
        }
        break;
      case WM_COMPAREITEM:
        if (wParam != 0 && lParam != 0) hWndChild = reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam)->hwndItem;
        break;
      case WM_DELETEITEM:
        if (wParam != 0 && lParam != 0) hWndChild = reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)->hwndItem;
        break;
      default:
        break;
    }
    if (hWndChild == nullptr) {
      bHandled = FALSE;
      return 1;
    }
    return ::SendMessageW(hWndChild, OCM__BASE + uMsg, wParam, lParam);
  }
};

// The window procedure and the life cycle of a window implementation over TBase (a CWindow or a type derived
// from it) with the default styles of TWinTraits.
template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public CWindowImplRoot<TBase> {
 public:
  // Where unhandled messages go: the system's default procedure, or the superclassed or subclassed procedure.
  WNDPROC m_pfnSuperWindowProc = ::DefWindowProcW;

  static DWORD GetWndStyle(DWORD dwStyle) { return TWinTraits::GetWndStyle(dwStyle); }
  static DWORD GetWndExStyle(DWORD dwExStyle) { return TWinTraits::GetWndExStyle(dwExStyle); }

  // The procedure that the window runs once its object is attached.
  virtual WNDPROC GetWindowProc() { return WindowProc; }

  // Called once after the window's last message (WM_NCDESTROY), with the handle that the window had; the
  // object's handle is already null. A self-owning window deletes itself here. It is not called for a window
  // whose creation failed: Create then returns null and the object stays its creator's.
  virtual void OnFinalMessage(HWND hWnd) {}

  // The object attached to a window of this procedure, or null.
  static CWindowImplBaseT* FromHandle(HWND hWnd) {
    return static_cast<CWindowImplBaseT*>(::GetPropW(hWnd, PropertyName()));
  }

  // The class procedure: attaches the object that Create handed over to the window at its first message, then
  // switches the window to GetWindowProc for good. A window of the class made without Create gets the system's
  // default procedure.
  static LRESULT CALLBACK StartWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CWindowImplBaseT* pThis = static_cast<CWindowImplBaseT*>(AtlExtractCreateWndData());
    if (pThis == nullptr || !pThis->AttachHandle(hWnd)) return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    WNDPROC proc = pThis->GetWindowProc();
    ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    return proc(hWnd, uMsg, wParam, lParam);
  }

  // Runs the message through the object's message map, unhandled messages through DefWindowProc. After
  // WM_NCDESTROY the object is detached; OnFinalMessage follows once the outermost message of the window has
  // returned, so that a window destroyed from inside one of its own handlers is not deleted under that handler.
  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CWindowImplBaseT* pThis = FromHandle(hWnd);
    if (pThis == nullptr) return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    _ATL_MSG msg(hWnd, uMsg, wParam, lParam);
    const _ATL_MSG* pOldMsg = pThis->m_pCurrentMsg;
    pThis->m_pCurrentMsg = &msg;
    LRESULT lRes = 0;
    BOOL bRet = pThis->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lRes, 0);
    pThis->m_pCurrentMsg = pOldMsg;
    if (!bRet) lRes = pThis->DefWindowProc(uMsg, wParam, lParam);
    if (uMsg == WM_NCDESTROY) {
      ::RemovePropW(hWnd, PropertyName());
      pThis->m_dwState |= CWindowImplBaseT::WINSTATE_DESTROYED;
    }
    if ((pThis->m_dwState & CWindowImplBaseT::WINSTATE_DESTROYED) && pOldMsg == nullptr) {
      pThis->m_dwState &= ~CWindowImplBaseT::WINSTATE_DESTROYED;
      HWND hWndThis = pThis->m_hWnd;
      pThis->m_hWnd = nullptr;
      if (!(pThis->m_dwState & CWindowImplBaseT::WINSTATE_CREATING)) pThis->OnFinalMessage(hWndThis);
    }
    return lRes;
  }

  // Creates the window of the registered class atom; a null rectangle stands for rcDefault. Returns the window,
  // or null when atom is 0 or the window could not be created (the object is then not attached and stays its
  // creator's).
  HWND Create(HWND hWndParent, _U_RECT rect, LPCWSTR szWindowName, DWORD dwStyle, DWORD dwExStyle,
              _U_MENUorID MenuOrID, ATOM atom, LPVOID lpCreateParam = nullptr) {
    if (atom == 0 || this->m_hWnd != nullptr) return nullptr;
    const RECT& rc = rect.m_lpRect != nullptr ? *rect.m_lpRect : TBase::rcDefault;
    this->m_dwState |= CWindowImplBaseT::WINSTATE_CREATING;
    AtlSetCreateWndData(static_cast<CWindowImplBaseT*>(this));
    HWND hWnd = ::CreateWindowExW(dwExStyle, MAKEINTATOM(atom), szWindowName, dwStyle, rc.left, rc.top,
                                  CWindow::RectWidth(rc), CWindow::RectHeight(rc), hWndParent, MenuOrID.m_hMenu,
                                  AtlGetThisModule(), lpCreateParam);
    AtlExtractCreateWndData();
    this->m_dwState &= ~CWindowImplBaseT::WINSTATE_CREATING;
    if (hWnd != nullptr && this->m_hWnd != hWnd) {
      // The window never reached this object (a class procedure of someone else's): it is of no use.
      ::DestroyWindow(hWnd);
      hWnd = nullptr;
    }
    if (hWnd == nullptr) this->m_hWnd = nullptr;
    return hWnd;
  }

  // Destroys the window. The object is not touched afterwards: a self-owning object may be gone by then.
  BOOL DestroyWindow() { return ::DestroyWindow(this->m_hWnd); }

  // Attaches the object to an existing window and routes its messages through the message map; unhandled ones
  // go to the window's previous procedure. False when the object already has a window, the handle is not a
  // window, or the window already has an object of this kind.
  BOOL SubclassWindow(HWND hWnd) {
    if (this->m_hWnd != nullptr || !::IsWindow(hWnd) || FromHandle(hWnd) != nullptr || !AttachHandle(hWnd)) {
      return FALSE;
    }
    m_pfnSuperWindowProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetWindowProc())));
    return TRUE;
  }

  // Gives a subclassed window its previous procedure back and detaches the object. Unless bForce, nothing is
  // done (null result) when someone else has subclassed the window since. Returns the window.
  HWND UnsubclassWindow(BOOL bForce = FALSE) {
    HWND hWnd = this->m_hWnd;
    if (hWnd == nullptr) return nullptr;
    WNDPROC current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
    if (!bForce && current != GetWindowProc()) return nullptr;
    ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuperWindowProc));
    m_pfnSuperWindowProc = ::DefWindowProcW;
    ::RemovePropW(hWnd, PropertyName());
    this->m_hWnd = nullptr;
    return hWnd;
  }

  // The default processing of the message being handled.
  LRESULT DefWindowProc() {
    const _ATL_MSG* pMsg = this->m_pCurrentMsg;
    return pMsg != nullptr ? DefWindowProc(pMsg->message, pMsg->wParam, pMsg->lParam) : 0;
  }
  // The default processing: the superclassed or subclassed procedure, else the system's.
  LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProcW(m_pfnSuperWindowProc, this->m_hWnd, uMsg, wParam, lParam);
  }

 private:
  // The window property that holds the object; one name per procedure, so that objects of different window
  // layers (or modules) on one window do not mistake each other.
  static LPCWSTR PropertyName() {
    static const struct Name {
      WCHAR text[32];
      Name() { wsprintfW(text, L"AtlWnd:%p", reinterpret_cast<void*>(&WindowProc)); }
    } name;
    return name.text;
  }

  bool AttachHandle(HWND hWnd) {
    if (!::SetPropW(hWnd, PropertyName(), static_cast<CWindowImplBaseT*>(this))) return false;
    this->m_hWnd = hWnd;
    return true;
  }
};

}  // namespace ATL

// Window class declarations, used inside a class derived from CWindowImpl; the class procedure is filled in
// at registration.
#define DECLARE_WND_CLASS(WndClassName)                                                                       \
  static ATL::CWndClassInfo& GetWndClassInfo() {                                                               \
    static ATL::CWndClassInfo wc = {{sizeof(WNDCLASSEXW), CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, nullptr, \
                                     0, 0, nullptr, nullptr, nullptr, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), \
                                     nullptr, WndClassName, nullptr},                                          \
                                    nullptr, nullptr, IDC_ARROW, TRUE, 0, {}};                                  \
    return wc;                                                                                                  \
  }

#define DECLARE_WND_CLASS_EX(WndClassName, style, bkgnd)                                                       \
  static ATL::CWndClassInfo& GetWndClassInfo() {                                                               \
    static ATL::CWndClassInfo wc = {{sizeof(WNDCLASSEXW), style, nullptr, 0, 0, nullptr, nullptr,      \
                                     nullptr, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>((bkgnd) + 1)),     \
                                     nullptr, WndClassName, nullptr},                                          \
                                    nullptr, nullptr, IDC_ARROW, TRUE, 0, {}};                                  \
    return wc;                                                                                                  \
  }

// A class of its own name over the existing class OrigWndClassName (evaluated at the first creation).
#define DECLARE_WND_SUPERCLASS(WndClassName, OrigWndClassName)                                                 \
  static ATL::CWndClassInfo& GetWndClassInfo() {                                                               \
    static ATL::CWndClassInfo wc = {{sizeof(WNDCLASSEXW), 0, nullptr, 0, 0, nullptr, nullptr, nullptr, \
                                     nullptr, nullptr, WndClassName, nullptr},                                 \
                                    OrigWndClassName, nullptr, nullptr, TRUE, 0, {}};                           \
    return wc;                                                                                                  \
  }

namespace ATL {

// A window implementation: T derives from it, declares its class (DECLARE_WND_CLASS, default: an unnamed
// class) and its message map. When TBase names a window class (GetWndClassName), T's class superclasses it.
template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
 public:
  DECLARE_WND_CLASS(nullptr)

  // Registers T's class on the first creation and creates the window with T's default styles for a style of 0.
  // Returns the window, or null (the object then stays its creator's).
  HWND Create(HWND hWndParent, _U_RECT rect = nullptr, LPCWSTR szWindowName = nullptr, DWORD dwStyle = 0,
              DWORD dwExStyle = 0, _U_MENUorID MenuOrID = 0U, LPVOID lpCreateParam = nullptr) {
    CWndClassInfo& info = T::GetWndClassInfo();
    if (info.m_lpszOrigName == nullptr) info.m_lpszOrigName = TBase::GetWndClassName();
    typedef CWindowImplBaseT<TBase, TWinTraits> Base;
    ATOM atom = info.Register(&this->m_pfnSuperWindowProc, Base::StartWindowProc);
    return Base::Create(hWndParent, rect, szWindowName, T::GetWndStyle(dwStyle), T::GetWndExStyle(dwExStyle),
                        MenuOrID, atom, lpCreateParam);
  }
};

}  // namespace ATL

// Message maps. BEGIN_MSG_MAP defines ProcessWindowMessage; each entry runs its handler when the message
// matches and returns TRUE unless the handler cleared bHandled; unmatched messages fall through to FALSE.
#define BEGIN_MSG_MAP(theClass)                                                                          \
 public:                                                                                                 \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,       \
                            DWORD dwMsgMapID = 0) {                                                     \
    BOOL bHandled = TRUE;                                                                                \
    (void)hWnd;                                                                                          \
    (void)uMsg;                                                                                          \
    (void)wParam;                                                                                        \
    (void)lParam;                                                                                        \
    (void)lResult;                                                                                       \
    (void)bHandled;                                                                                      \
    switch (dwMsgMapID) {                                                                                \
      case 0:

#define ALT_MSG_MAP(msgMapID) \
  break;                      \
  case msgMapID:

// LRESULT func(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
#define MESSAGE_HANDLER(msg, func)                        \
  if (uMsg == (msg)) {                                    \
    bHandled = TRUE;                                      \
    lResult = func(uMsg, wParam, lParam, bHandled);       \
    if (bHandled) return TRUE;                            \
  }

#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)    \
  if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {          \
    bHandled = TRUE;                                      \
    lResult = func(uMsg, wParam, lParam, bHandled);       \
    if (bHandled) return TRUE;                            \
  }

// LRESULT func(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled)
#define COMMAND_HANDLER(id, code, func)                                                           \
  if (uMsg == WM_COMMAND && (id) == LOWORD(wParam) && (code) == HIWORD(wParam)) {                 \
    bHandled = TRUE;                                                                              \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);     \
    if (bHandled) return TRUE;                                                                    \
  }

#define COMMAND_ID_HANDLER(id, func)                                                              \
  if (uMsg == WM_COMMAND && (id) == LOWORD(wParam)) {                                             \
    bHandled = TRUE;                                                                              \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);     \
    if (bHandled) return TRUE;                                                                    \
  }

#define COMMAND_CODE_HANDLER(code, func)                                                          \
  if (uMsg == WM_COMMAND && (code) == HIWORD(wParam)) {                                           \
    bHandled = TRUE;                                                                              \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);     \
    if (bHandled) return TRUE;                                                                    \
  }

#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                              \
  if (uMsg == WM_COMMAND && LOWORD(wParam) >= (idFirst) && LOWORD(wParam) <= (idLast)) {          \
    bHandled = TRUE;                                                                              \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);     \
    if (bHandled) return TRUE;                                                                    \
  }

// LRESULT func(int idCtrl, LPNMHDR pnmh, BOOL& bHandled)
#define NOTIFY_HANDLER(id, cd, func)                                                              \
  if (uMsg == WM_NOTIFY && lParam != 0 && (id) == reinterpret_cast<LPNMHDR>(lParam)->idFrom &&    \
      (cd) == reinterpret_cast<LPNMHDR>(lParam)->code) {                                          \
    bHandled = TRUE;                                                                              \
    lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);        \
    if (bHandled) return TRUE;                                                                    \
  }

#define NOTIFY_ID_HANDLER(id, func)                                                               \
  if (uMsg == WM_NOTIFY && lParam != 0 && (id) == reinterpret_cast<LPNMHDR>(lParam)->idFrom) {    \
    bHandled = TRUE;                                                                              \
    lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);        \
    if (bHandled) return TRUE;                                                                    \
  }

#define NOTIFY_CODE_HANDLER(cd, func)                                                             \
  if (uMsg == WM_NOTIFY && lParam != 0 && (cd) == reinterpret_cast<LPNMHDR>(lParam)->code) {      \
    bHandled = TRUE;                                                                              \
    lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);        \
    if (bHandled) return TRUE;                                                                    \
  }

// Hands the message to the main map of a base class, an alternate map of it, or a member's map.
#define CHAIN_MSG_MAP(theChainClass)                                                   \
  {                                                                                    \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0))   \
      return TRUE;                                                                     \
  }

#define CHAIN_MSG_MAP_ALT(theChainClass, msgMapID)                                            \
  {                                                                                           \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID))   \
      return TRUE;                                                                            \
  }

#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                              \
  {                                                                                       \
    if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0))    \
      return TRUE;                                                                        \
  }

// Reflects notifications to the child controls that sent them.
#define REFLECT_NOTIFICATIONS()                                     \
  {                                                                 \
    bHandled = TRUE;                                                \
    lResult = this->ReflectNotifications(uMsg, wParam, lParam, bHandled); \
    if (bHandled) return TRUE;                                      \
  }

#define END_MSG_MAP() \
  break;              \
  default:            \
    break;            \
    }                 \
    return FALSE;     \
    }
