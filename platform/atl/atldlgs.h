// Dialogs of our ATL-style window layer: CDialogImpl makes a modal or modeless dialog from a dialog resource of
// this module and routes its messages through the derived class's message map, like CWindowImpl does for
// windows. The object is handed to the dialog's first message through the same thread-local slot as Create of
// CWindowImpl, and found afterwards through a window property of the dialog.
#pragma once

#include "atlwin.h"

namespace ATL {

// The dialog procedure and the life cycle of a dialog implementation over TBase (a CWindow or a type derived
// from it).
template <class TBase = CWindow>
class CDialogImplBaseT : public CWindowImplRoot<TBase> {
 public:
  // The procedure that the dialog runs once its object is attached.
  virtual DLGPROC GetDialogProc() { return DialogProc; }

  // Called once after the dialog's last message (WM_NCDESTROY), with the handle that the dialog had; the
  // object's handle is already null. Not called for a dialog whose creation failed.
  virtual void OnFinalMessage(HWND hWnd) {}

  // The object attached to a dialog of this procedure, or null.
  static CDialogImplBaseT* FromHandle(HWND hWnd) {
    return static_cast<CDialogImplBaseT*>(::GetPropW(hWnd, PropertyName()));
  }

  // The procedure given to the dialog functions: attaches the object that Create or DoModal handed over at the
  // dialog's first message, then switches the dialog to GetDialogProc for good.
  static INT_PTR CALLBACK StartDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CDialogImplBaseT* pThis = static_cast<CDialogImplBaseT*>(AtlExtractCreateWndData());
    if (pThis == nullptr || !pThis->AttachHandle(hWnd)) return FALSE;
    DLGPROC proc = pThis->GetDialogProc();
    ::SetWindowLongPtrW(hWnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    return proc(hWnd, uMsg, wParam, lParam);
  }

  // Runs the message through the object's message map. A handled message's result goes to DWLP_MSGRESULT,
  // except for the messages whose result the dialog manager takes from the procedure's return value. After
  // WM_NCDESTROY the object is detached; OnFinalMessage follows once the outermost message of the dialog has
  // returned.
  static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CDialogImplBaseT* pThis = FromHandle(hWnd);
    if (pThis == nullptr) return FALSE;
    _ATL_MSG msg(hWnd, uMsg, wParam, lParam);
    const _ATL_MSG* pOldMsg = pThis->m_pCurrentMsg;
    pThis->m_pCurrentMsg = &msg;
    LRESULT lRes = 0;
    BOOL bRet = pThis->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lRes, 0);
    pThis->m_pCurrentMsg = pOldMsg;
    INT_PTR result = FALSE;
    if (bRet) {
      switch (uMsg) {
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_INITDIALOG:
        case WM_QUERYDRAGICON:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
          result = static_cast<INT_PTR>(lRes);
          break;
        default:
          // A handler may have destroyed the dialog; its window then has no result slot any more.
          if (uMsg != WM_NCDESTROY && ::IsWindow(hWnd)) ::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, lRes);
          result = TRUE;
          break;
      }
    }
    if (uMsg == WM_NCDESTROY) {
      ::RemovePropW(hWnd, PropertyName());
      pThis->m_dwState |= CDialogImplBaseT::WINSTATE_DESTROYED;
    }
    if ((pThis->m_dwState & CDialogImplBaseT::WINSTATE_DESTROYED) && pOldMsg == nullptr) {
      pThis->m_dwState &= ~CDialogImplBaseT::WINSTATE_DESTROYED;
      HWND hWndThis = pThis->m_hWnd;
      pThis->m_hWnd = nullptr;
      if (pThis->m_dwState & CDialogImplBaseT::WINSTATE_CREATING) {
        pThis->m_dwState |= WINSTATE_FINAL_PENDING;  // Create decides once it knows whether creation failed
      } else {
        pThis->OnFinalMessage(hWndThis);
      }
    }
    return result;
  }

  // A dialog destroyed while Create runs: its final message waits for Create's outcome.
  enum { WINSTATE_FINAL_PENDING = 0x00000004 };

  // Converts dialog units to pixels of this dialog.
  BOOL MapDialogRect(LPRECT lpRect) { return ::MapDialogRect(this->m_hWnd, lpRect); }

 protected:
  bool AttachHandle(HWND hWnd) {
    if (!::SetPropW(hWnd, PropertyName(), this)) return false;
    this->m_hWnd = hWnd;
    return true;
  }

 private:
  // One property name per procedure, so that a dialog is never mistaken for a window of CWindowImpl.
  static LPCWSTR PropertyName() {
    static const struct Name {
      WCHAR text[32];
      Name() { wsprintfW(text, L"AtlDlg:%p", reinterpret_cast<void*>(&DialogProc)); }
    } name;
    return name.text;
  }
};

typedef CDialogImplBaseT<CWindow> CDialogImplBase;

// A dialog implementation: T derives from it, names its dialog resource as enum { IDD = ... } and declares its
// message map. The resource is looked up in the module that this header is linked into.
template <class T, class TBase = CWindow>
class CDialogImpl : public CDialogImplBaseT<TBase> {
 public:
  // Creates the modeless dialog; WM_INITDIALOG (lParam = dwInitParam) runs inside this call. Returns the
  // dialog, or null when it could not be created (the object then stays its creator's). A dialog that its
  // WM_INITDIALOG handler destroyed counts as created, as with the system's dialog functions: its handle is
  // returned though it no longer names a window, OnFinalMessage has run before Create returns (the object must
  // not be touched afterwards when that deletes it), and whatever the handler posted is still in the queue.
  HWND Create(HWND hWndParent, LPARAM dwInitParam = 0) {
    typedef CDialogImplBaseT<TBase> Base;
    if (this->m_hWnd != nullptr) return nullptr;
    this->m_dwState |= Base::WINSTATE_CREATING;
    AtlSetCreateWndData(static_cast<Base*>(this));
    HWND hWnd = ::CreateDialogParamW(AtlGetThisModule(), MAKEINTRESOURCEW(static_cast<T*>(this)->IDD), hWndParent,
                                     Base::StartDialogProc, dwInitParam);
    AtlExtractCreateWndData();
    const bool finalPending = (this->m_dwState & Base::WINSTATE_FINAL_PENDING) != 0;
    this->m_dwState &= ~(Base::WINSTATE_CREATING | Base::WINSTATE_FINAL_PENDING);
    if (hWnd != nullptr && finalPending) this->OnFinalMessage(hWnd);
    return hWnd;
  }

  // Runs the dialog modally and returns the code given to EndDialog, -1 when it could not be created.
  INT_PTR DoModal(HWND hWndParent = ::GetActiveWindow(), LPARAM dwInitParam = 0) {
    if (this->m_hWnd != nullptr) return -1;
    AtlSetCreateWndData(static_cast<CDialogImplBaseT<TBase>*>(this));
    INT_PTR result = ::DialogBoxParamW(AtlGetThisModule(), MAKEINTRESOURCEW(static_cast<T*>(this)->IDD),
                                       hWndParent, CDialogImplBaseT<TBase>::StartDialogProc, dwInitParam);
    AtlExtractCreateWndData();
    return result;
  }

  // Ends a modal dialog with the code.
  BOOL EndDialog(int nRetCode) { return ::EndDialog(this->m_hWnd, nRetCode); }

  // Destroys a modeless dialog. The object is not touched afterwards.
  BOOL DestroyWindow() { return ::DestroyWindow(this->m_hWnd); }
};

}  // namespace ATL
