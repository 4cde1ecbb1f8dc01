// The window-layer side of the engine: WTL::CHTMLayoutCtrlT, the window type whose class is the engine's, and
// WTL::CHTMLayoutHost<T>, which receives the engine's notifications and hands them to virtual operations.
#pragma once

#include "platform/kzui/htmlayout.h"
#include "platform/kzui/htmlayout_behavior.h"
#include "platform/kzui/htmlayout_dom.h"

namespace WTL {

// A window of the engine's class over the window type TBase (ATL::CWindow).
template <class TBase>
class CHTMLayoutCtrlT : public TBase {
 public:
  CHTMLayoutCtrlT(HWND hWnd = NULL) : TBase(hWnd) {}

  static LPCWSTR GetWndClassName() { return HTMLayoutClassNameW(); }

  // The document's root element (borrowed), or null.
  HELEMENT GetRootElement() const {
    HELEMENT root = NULL;
    HTMLayoutGetRootElement(this->m_hWnd, &root);
    return root;
  }
  BOOL LoadHtml(LPCBYTE html, UINT length, LPCWSTR baseUrl) {
    return HTMLayoutLoadHtmlEx(this->m_hWnd, html, length, baseUrl);
  }
  INT GetDocumentMinWidth() const { return HTMLayoutGetMinWidth(this->m_hWnd); }
  INT GetDocumentMinHeight(INT width) const { return HTMLayoutGetMinHeight(this->m_hWnd, width); }
};

// The host part of a view T. SetCallback registers it for the window; the notifications then reach the
// virtual operations below, which answer LOAD_OK / 0 by default.
template <class T>
class CHTMLayoutHost {
 public:
  virtual ~CHTMLayoutHost() {}

  void SetCallback(HWND hwnd) { HTMLayoutSetCallback(hwnd, &CHTMLayoutHost::callback_proc, this); }

  static LRESULT CALLBACK callback_proc(UINT code, LPVOID notification, LPVOID param) {
    CHTMLayoutHost* self = static_cast<CHTMLayoutHost*>(param);
    if (!self || !notification) return 0;
    return self->OnNotify(code, notification);
  }

 protected:
  // Dispatches one notification by its code.
  virtual LRESULT OnNotify(UINT code, LPVOID notification) {
    switch (code) {
      case HLN_LOAD_DATA: return OnLoadData(static_cast<HL_NMHDR_LOAD_DATA*>(notification));
      case HLN_DATA_LOADED: return OnDataLoaded(static_cast<HL_NMHDR_DATA_LOADED*>(notification));
      case HLN_DOCUMENT_COMPLETE: return OnDocumentComplete();
      default: return 0;
    }
  }
  virtual LRESULT OnLoadData(HL_NMHDR_LOAD_DATA* request) { return LOAD_OK; }
  virtual LRESULT OnDataLoaded(HL_NMHDR_DATA_LOADED* loaded) { return 0; }
  virtual LRESULT OnDocumentComplete() { return 0; }
};

}  // namespace WTL
