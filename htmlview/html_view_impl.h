// CHTMLViewImpl<T>: a window of the HTML engine made a top-level window of the application. It superclasses the
// engine's window class, sets the engine up when the window is created, loads the page through its bundle, drops
// the system frame so that the page draws caption and borders, hit-tests the resize borders, maximises to the
// work area of its monitor and carries out the page's window buttons and edit context menu.
//
// T derives from it and supplies its message map (chaining this one first), GetMinTrackSize, IsCaptionPoint,
// its document-complete handling (calling OnDocumentComplete first) and its window class name:
//   class CMyView : public CHTMLViewImpl<CMyView> {
//     DECLARE_WND_SUPERCLASS(L"MyViewCls", nullptr)
//     BEGIN_MSG_MAP(CMyView) CHAIN_MSG_MAP(CHTMLViewImpl<CMyView>) ... END_MSG_MAP()
//   };
// From its window's creation on the object owns itself: it is deleted after the window's last message. When
// Create gives no window, the creator deletes it.
#pragma once

#include <windows.h>
#include <shlwapi.h>

#include <string>

#include "atlapp.h"
#include "atlwin.h"
#include "foundation/text_helpers.h"
#include "htmlview/bundle_owner.h"
#include "htmlview/edit_context_menu.h"
#include "htmlview/html_bundle.h"
#include "htmlview/page_localisation.h"
#include "htmlview/view_create_params.h"
#include "htmlview/view_geometry.h"
#include "state/process_state.h"
#include "state/window_messages.h"
#include "platform/kzui/htmlayout_host.h"

// Whether the system is Windows NT 6 (Vista) or later; worked out once per process.
bool IsNt6OrLater();

template <class T>
class CHTMLViewImpl
    : public ATL::CWindowImpl<T, WTL::CHTMLayoutCtrlT<ATL::CWindow>, ATL::CWinTraits<0x56000000, 0>>,
      public WTL::CHTMLayoutHost<T>,
      public htmlayout::event_handler,
      public HtmlBundleOwner {
 public:
  typedef ATL::CWindowImpl<T, WTL::CHTMLayoutCtrlT<ATL::CWindow>, ATL::CWinTraits<0x56000000, 0>> WindowBase;

  // Copies what the view needs of the record; the record is not referred to afterwards.
  explicit CHTMLViewImpl(const ViewCreateParams& params)
      : htmlayout::event_handler(params.subscription),
        m_layered(params.layered),
        m_resizable(params.resizable),
        m_sourceKind(params.kind),
        m_resourceId(params.kind == SourceZipResource ? static_cast<int>(params.value) : -1),
        m_module(params.module),
        m_data(params.kind == SourceZipMemory ? reinterpret_cast<const unsigned char*>(params.value) : nullptr),
        m_dataSize(params.size),
        m_keepSystemFrame(params.keepSystemFrame) {
    const wchar_t* packagePath = (params.kind == SourceZipFile || params.kind == SourcePackage)
                                     ? reinterpret_cast<const wchar_t*>(params.value)
                                     : nullptr;
    SetSourcePath(params.page.c_str(), packagePath);
  }

  ~CHTMLViewImpl() override {
    if (m_bodyElement != nullptr) HTMLayout_UnuseElement(m_bodyElement);
    if (m_rootElement != nullptr) HTMLayout_UnuseElement(m_rootElement);
  }

  CHTMLViewImpl(const CHTMLViewImpl&) = delete;
  CHTMLViewImpl& operator=(const CHTMLViewImpl&) = delete;

  // Creates the window (layered when the record said so; a null rectangle stands for 0,0-800,600 and a style
  // of 0 for WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN). Null when the class cannot be
  // registered or the window cannot be made.
  HWND Create(HWND parent, ATL::_U_RECT rect = nullptr, LPCWSTR windowName = nullptr, DWORD style = 0,
              DWORD exStyle = 0, ATL::_U_MENUorID menuOrId = 0U, LPVOID createParam = nullptr) {
    if (m_layered) exStyle |= WS_EX_LAYERED;
    RECT defaultRect = {0, 0, 800, 600};
    if (rect.m_lpRect == nullptr) rect = &defaultRect;
    return WindowBase::Create(parent, rect, windowName, style, exStyle, menuOrId, createParam);
  }

  BEGIN_MSG_MAP(CHTMLViewImpl)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_NCHITTEST, OnNcHitTest)
    MESSAGE_HANDLER(WM_GETMINMAXINFO, OnGetMinMaxInfo)
    MESSAGE_HANDLER(WM_NCCALCSIZE, OnNcCalcSize)
    MESSAGE_HANDLER(WM_NCPAINT, OnNcPaint)
    MESSAGE_HANDLER(WM_NCACTIVATE, OnNcActivate)
    MESSAGE_HANDLER(WM_KZ_HTMLAYOUTWND_CUSTOMER_CMD, OnCustomerCmdMessage)
  END_MSG_MAP()

  void OnFinalMessage(HWND) override { delete this; }

  // The registered command message; nothing in the installer sends it.
  virtual void OnCustomerCmd(WPARAM wParam, LPARAM lParam) {}

  // Replaces the $KEY$ tokens of a UTF-8 HTML text by the texts of the language file. An empty input leaves
  // output as it is. Always true.
  bool TranslateHtml(const std::string& input, std::string& output) override {
    if (!input.empty()) ExpandKeys(input, output, &CHTMLViewImpl::OnExpandKey, this);
    return true;
  }

  // The ids of the page's window buttons, compared exactly.
  virtual bool IsCloseButtonId(const wchar_t* id) { return IsOneOf(id, L"WIN_CLOSE", L"WIN-CLOSE"); }
  virtual bool IsMinimizeButtonId(const wchar_t* id) { return IsOneOf(id, L"WIN_MIN", L"WIN-MIN"); }
  virtual bool IsMaximizeButtonId(const wchar_t* id) { return IsOneOf(id, L"WIN_MAX", L"WIN-MAX"); }

  virtual void DoClose() { this->PostMessage(WM_CLOSE, 0, 0); }
  virtual void DoMinimize() { this->PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0); }
  // Maximises or restores, only for a resizable window with a maximise box.
  virtual void DoMaximizeRestore() {
    if (!m_resizable || (this->GetStyle() & WS_MAXIMIZEBOX) == 0) return;
    this->PostMessage(WM_SYSCOMMAND, ::IsZoomed(this->m_hWnd) ? SC_RESTORE : SC_MAXIMIZE, 0);
  }

  // The smallest size the window may be tracked to (x the width, y the height).
  virtual void GetMinTrackSize(POINT* size) = 0;
  // The rectangle of the maximised window: its monitor's work area, relative to the monitor.
  virtual void GetMaximizedRect(RECT* r) { *r = MaximizedRectFor(QueryDesktopLayout(this->m_hWnd)); }
  // Whether a point in client coordinates lies in the page's caption area.
  virtual bool IsCaptionPoint(POINT point) = 0;

  bool LoadPackageFallback(const wchar_t* entry, unsigned char** data, unsigned int* size) override {
    return false;
  }
  bool LoadLocalFallback(const wchar_t* path, unsigned char** data, unsigned int* size) override { return false; }
  bool LoadAddonData(const wchar_t* addon, const wchar_t* path, unsigned char** data,
                     unsigned int* size) override {
    return false;
  }

  // The text of one token: the licence for "LicenseContent", else the language file's text, else the token.
  std::wstring ResolveKey(const std::wstring& token) { return ResolvePageKey(token, g_languageIniPath, g_licensePath); }

  // Takes the root and body elements of the completed document. T's document-complete handling calls it first.
  LRESULT OnDocumentComplete() override {
    ReleaseElements();
    HELEMENT root = nullptr;
    HTMLayoutGetRootElement(this->m_hWnd, &root);
    HELEMENT body = nullptr;
    if (root != nullptr) HTMLayoutSelectElements(root, "body", &TakeFirstElement, &body);
    if (root != nullptr && HTMLayout_UseElement(root) == HLDOM_OK) m_rootElement = root;
    if (body != nullptr && HTMLayout_UseElement(body) == HLDOM_OK) m_bodyElement = body;
    return 0;
  }

  // Hands the engine's load-data request to the bundle; the engine always goes on.
  LRESULT OnLoadData(HL_NMHDR_LOAD_DATA* request) override {
    if (m_bundle != nullptr && request != nullptr) m_bundle->OnLoadData(*request);
    return LOAD_OK;
  }

  // Window buttons and the edit context menu of the page.
  bool on_event(HELEMENT he, HELEMENT target, UINT type, UINT reason) override {
    switch (type) {
      case BUTTON_CLICK: return OnWindowButton(target);
      case POPUP_REQUEST: return PrepareEditContextMenu(he, target);
      case MENU_ITEM_CLICK: return RunEditMenuItem(he, target);
      default: return false;
    }
  }

  // Makes the bundle from the view's source and loads the page; a missing package leaves the view empty.
  void LoadBundle() {
    delete m_bundle;
    m_bundle = nullptr;
    T* self = static_cast<T*>(this);
    std::wstring page = m_pagePath;
    switch (m_sourceKind) {
      case SourceFolder: {
        const size_t slash = page.rfind(L'\\');
        const std::wstring folder = slash == std::wstring::npos ? std::wstring() : page.substr(0, slash + 1);
        page = slash == std::wstring::npos ? page : page.substr(slash + 1);
        m_bundle = new CHtmlBundle<T>(folder.c_str(), self);
        break;
      }
      case SourceZipFile:
        if (!PathFileExistsW(m_packagePath)) return;
        m_bundle = new CHtmlBundle<T>(m_packagePath, self, true);
        break;
      case SourceZipMemory:
        if (m_data == nullptr) return;
        m_bundle = new CHtmlBundle<T>(m_data, m_dataSize, self);
        break;
      case SourceZipResource:
        if (m_resourceId == 0) return;
        m_bundle = new CHtmlBundle<T>(m_resourceId, m_module, self);
        break;
      case SourcePackage:
        if (!PathFileExistsW(m_packagePath)) return;
        m_bundle = new CHtmlBundle<T>(m_packagePath, self, false);
        break;
      default:
        return;
    }
    m_bundle->LoadPage(page.c_str());
  }

 protected:
  LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    HTMLayoutProcND(this->m_hWnd, msg, wParam, lParam, &handled);
    this->SetCallback(this->m_hWnd);
    HTMLayoutWindowAttachEventHandler(this->m_hWnd, &htmlayout::event_handler::element_proc,
                                      static_cast<htmlayout::event_handler*>(this), this->subscribed_to);
    LoadBundle();
    handled = FALSE;
    return 0;
  }

  LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    HTMLayoutProcND(this->m_hWnd, msg, wParam, lParam, &handled);
    delete m_bundle;
    m_bundle = nullptr;
    handled = FALSE;
    return 0;
  }

  LRESULT OnNcHitTest(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    if (m_keepSystemFrame) {
      handled = FALSE;
      return 0;
    }
    POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ScreenToClient(this->m_hWnd, &point);
    return HitTestClientPoint(point);
  }

  LRESULT OnGetMinMaxInfo(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
    LRESULT result = 0;
    if ((this->GetStyle() & WS_CAPTION) == WS_CAPTION) {
      result = ::DefWindowProcW(this->m_hWnd, msg, wParam, lParam);
    } else {
      RECT r = {};
      GetMaximizedRect(&r);
      info->ptMaxSize.x = r.right - r.left;
      info->ptMaxSize.y = r.bottom - r.top;
      info->ptMaxPosition.x = r.left;
      info->ptMaxPosition.y = r.top;
      if (::IsZoomed(this->m_hWnd)) info->ptMaxTrackSize = info->ptMaxSize;
    }
    GetMinTrackSize(&info->ptMinTrackSize);
    return result;
  }

  LRESULT OnNcCalcSize(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    if (m_keepSystemFrame) handled = FALSE;
    return 0;
  }

  LRESULT OnNcPaint(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    if (m_keepSystemFrame) handled = FALSE;
    return 0;
  }

  LRESULT OnNcActivate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    if (m_keepSystemFrame) {
      handled = FALSE;
      return 0;
    }
    if (!IsNt6OrLater()) ::DefWindowProcW(this->m_hWnd, msg, wParam, lParam);
    return TRUE;
  }

  LRESULT OnCustomerCmdMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    OnCustomerCmd(wParam, lParam);
    return 0;
  }

  // The hit-test answer for a point in client coordinates.
  LRESULT HitTestClientPoint(POINT point) {
    if (IsCaptionPoint(point)) return HTCAPTION;
    if (!m_resizable) return HTCLIENT;
    RECT outer = {};
    RECT inner = {};
    if (m_layered) {
      if (m_bodyElement != nullptr) {
        HTMLayoutGetElementLocation(m_bodyElement, &outer, ROOT_RELATIVE | BORDER_BOX);
        HTMLayoutGetElementLocation(m_bodyElement, &inner, ROOT_RELATIVE | CONTENT_BOX);
      }
    } else {
      this->GetClientRect(&outer);
      inner = outer;
      ::InflateRect(&inner, -5, -5);
    }
    const int code = HitTestBorder(point.x, point.y, inner, outer);
    if (code == -1) return HTCLIENT;
    if (::IsZoomed(this->m_hWnd)) {
      return (code == HTTOP || code == HTTOPLEFT || code == HTTOPRIGHT) ? HTCAPTION : HTCLIENT;
    }
    return code;
  }

  bool m_layered;
  bool m_resizable;
  std::int32_t m_sourceKind;
  int m_resourceId;
  HMODULE m_module;
  wchar_t m_packagePath[MAX_PATH] = {};
  const unsigned char* m_data;
  std::uint32_t m_dataSize;
  wchar_t m_pagePath[MAX_PATH] = {};
  CHtmlBundle<T>* m_bundle = nullptr;
  HELEMENT m_rootElement = nullptr;
  HELEMENT m_bodyElement = nullptr;
  bool m_keepSystemFrame;

 private:
  static bool IsOneOf(const wchar_t* id, const wchar_t* a, const wchar_t* b) {
    return id != nullptr && (wcscmp(id, a) == 0 || wcscmp(id, b) == 0);
  }

  static BOOL CALLBACK TakeFirstElement(HELEMENT element, LPVOID param) {
    *static_cast<HELEMENT*>(param) = element;
    return TRUE;
  }

  static bool OnExpandKey(const std::string& token, std::string& result, void* context) {
    if (context == nullptr) return false;
    result = WideToUtf8(static_cast<CHTMLViewImpl*>(context)->ResolveKey(Utf8ToWide(token)));
    return true;
  }

  // Copies text into a 260-unit field; a text that does not fit leaves the field empty.
  static void CopyField(wchar_t* field, const wchar_t* text) {
    field[0] = L'\0';
    if (text != nullptr && wcslen(text) < MAX_PATH) wcscpy(field, text);
  }

  void SetSourcePath(const wchar_t* page, const wchar_t* packagePath) {
    m_pagePath[0] = L'\0';
    if (m_sourceKind == SourceFolder) {
      const DWORD length = GetFullPathNameW(page, MAX_PATH, m_pagePath, nullptr);
      if (length == 0) CopyField(m_pagePath, page);
      if (length >= MAX_PATH) m_pagePath[0] = L'\0';
    } else {
      CopyField(m_pagePath, page);
    }
    CopyField(m_packagePath, packagePath);
  }

  void ReleaseElements() {
    if (m_bodyElement != nullptr) HTMLayout_UnuseElement(m_bodyElement);
    if (m_rootElement != nullptr) HTMLayout_UnuseElement(m_rootElement);
    m_bodyElement = nullptr;
    m_rootElement = nullptr;
  }

  bool OnWindowButton(HELEMENT target) {
    LPCWSTR id = nullptr;
    if (HTMLayoutGetAttributeByName(target, "id", &id) != HLDOM_OK || id == nullptr || *id == L'\0') return false;
    if (IsCloseButtonId(id)) {
      DoClose();
    } else if (IsMinimizeButtonId(id)) {
      DoMinimize();
    } else if (IsMaximizeButtonId(id)) {
      DoMaximizeRestore();
    } else {
      return false;
    }
    return true;
  }
};
