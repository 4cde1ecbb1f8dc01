// Extra controls of our WTL-style layer: the hyperlink control CHyperLinkExtImpl, a text in the link colour
// (the visited colour once clicked) with a hand cursor over it and a tooltip that shows the address. The
// control never opens anything itself: a click tells the parent, which decides what to do with the address.
#pragma once

#include "atlwin.h"

#include <commctrl.h>

#include <string>

// Extended styles of the hyperlink control.
#define HLINK_UNDERLINED 0x00000000     // the made link font is underlined
#define HLINK_NOTUNDERLINED 0x00000001  // the made link font is not underlined
#define HLINK_COMMANDBUTTON 0x00000004  // a click sends WM_COMMAND (id, BN_CLICKED) instead of NM_CLICK
#define HLINK_NOTOOLTIP 0x00000040      // no tooltip

namespace WTL {

// The hyperlink control: T derives from it and declares its window class. It is used by subclassing an
// existing control (a static in a dialog) or by Create. The label is drawn word-wrapped in the client area;
// only the label's own rectangle reacts to the mouse. A click on it marks the link visited and sends the parent
// WM_COMMAND with the control's id and BN_CLICKED (HLINK_COMMANDBUTTON) or WM_NOTIFY with NM_CLICK.
template <class T, class TBase = ATL::CWindow, class TWinTraits = ATL::CControlWinTraits>
class CHyperLinkExtImpl : public ATL::CWindowImpl<T, TBase, TWinTraits> {
 public:
  COLORREF m_clrLink = RGB(0, 0, 255);
  COLORREF m_clrVisited = RGB(128, 0, 128);
  // Fills the client area behind the label, unless the control has WS_EX_TRANSPARENT.
  COLORREF m_clrBackground = RGB(255, 255, 255);

  CHyperLinkExtImpl() = default;
  CHyperLinkExtImpl(const CHyperLinkExtImpl&) = delete;
  CHyperLinkExtImpl& operator=(const CHyperLinkExtImpl&) = delete;
  ~CHyperLinkExtImpl() override { FreeOwnFont(); }

  // The label shown; empty until set or taken from the window text when the control is attached.
  const std::wstring& GetLabel() const { return m_label; }
  void SetLabel(const wchar_t* label) {
    m_label = label != nullptr ? label : L"";
    if (this->m_hWnd != nullptr) {
      CalcLabelRect();
      this->Invalidate();
    }
  }
  // The address that the tooltip shows; the label's text when none is set at attachment.
  const std::wstring& GetHyperLink() const { return m_hyperLink; }
  void SetHyperLink(const wchar_t* hyperLink) {
    m_hyperLink = hyperLink != nullptr ? hyperLink : L"";
    UpdateTip();
  }

  // The font of the label. A font given here stays the caller's and must outlive the control; without one
  // the control makes its own from the window's font when it is attached.
  HFONT GetLinkFont() const { return m_hFont; }
  void SetLinkFont(HFONT hFont) {
    FreeOwnFont();
    m_hFont = hFont;
    if (this->m_hWnd != nullptr) {
      CalcLabelRect();
      this->Invalidate();
    }
  }

  DWORD GetExtendedStyle() const { return m_dwExtendedStyle; }
  // Changes the bits of dwMask (all bits when 0) to those of dwExtendedStyle; returns the previous style.
  DWORD SetExtendedStyle(DWORD dwExtendedStyle, DWORD dwMask = 0) {
    const DWORD previous = m_dwExtendedStyle;
    m_dwExtendedStyle = dwMask == 0 ? dwExtendedStyle : (m_dwExtendedStyle & ~dwMask) | (dwExtendedStyle & dwMask);
    return previous;
  }

  bool IsVisited() const { return m_bVisited; }
  // The label's rectangle in client coordinates: the part of the control that reacts to the mouse.
  const RECT& GetLabelRect() const { return m_rcLink; }

  // Attaches the control to an existing window and sets it up (label, address, font, tooltip).
  BOOL SubclassWindow(HWND hWnd) {
    if (!Base::SubclassWindow(hWnd)) return FALSE;
    Init();
    return TRUE;
  }

  BEGIN_MSG_MAP(CHyperLinkExtImpl)
    MESSAGE_RANGE_HANDLER(WM_MOUSEFIRST, WM_MOUSELAST, OnMouseMessage)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
    MESSAGE_HANDLER(WM_NCHITTEST, OnNcHitTest)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
  END_MSG_MAP()

 private:
  typedef ATL::CWindowImpl<T, TBase, TWinTraits> Base;

  void Init() {
    if (m_label.empty()) {
      std::wstring text(static_cast<size_t>(this->GetWindowTextLength()) + 1, L'\0');
      text.resize(static_cast<size_t>(this->GetWindowText(&text[0], static_cast<int>(text.size()))));
      m_label = text;
    }
    if (m_hyperLink.empty()) m_hyperLink = m_label;
    if (m_hFont == nullptr) MakeOwnFont();
    if (!(m_dwExtendedStyle & HLINK_NOTOOLTIP)) CreateTip();
    CalcLabelRect();
  }

  // An underlined (unless HLINK_NOTUNDERLINED) copy of the window's font, or of the GUI font.
  void MakeOwnFont() {
    HFONT base = this->GetFont();
    if (base == nullptr) base = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW font = {};
    if (::GetObjectW(base, sizeof(font), &font) == 0) return;
    font.lfUnderline = (m_dwExtendedStyle & HLINK_NOTUNDERLINED) ? FALSE : TRUE;
    m_hFontOwned = ::CreateFontIndirectW(&font);
    m_hFont = m_hFontOwned;
  }
  void FreeOwnFont() {
    if (m_hFontOwned != nullptr) ::DeleteObject(m_hFontOwned);
    if (m_hFont == m_hFontOwned) m_hFont = nullptr;
    m_hFontOwned = nullptr;
  }

  void CreateTip() {
    m_hWndTip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, this->m_hWnd, nullptr,
                                  ATL::AtlGetThisModule(), nullptr);
    if (m_hWndTip == nullptr) return;
    TOOLINFOW tool = Tool();
    ::SendMessageW(m_hWndTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  // The one tool of the tooltip: the label's rectangle, with the address as its text. The size is that of
  // version 5 of the common controls, which is all a program without a manifest gets.
  TOOLINFOW Tool() {
    TOOLINFOW tool = {};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = this->m_hWnd;
    tool.rect = m_rcLink;
    tool.lpszText = const_cast<wchar_t*>(m_hyperLink.c_str());
    return tool;
  }
  void UpdateTip() {
    if (m_hWndTip == nullptr) return;
    TOOLINFOW tool = Tool();
    ::SendMessageW(m_hWndTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessageW(m_hWndTip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
  }

  // The rectangle that the word-wrapped label takes in the client area.
  void CalcLabelRect() {
    RECT client = {};
    this->GetClientRect(&client);
    m_rcLink = client;
    HDC hdc = this->GetDC();
    HGDIOBJ old = ::SelectObject(hdc, m_hFont != nullptr ? m_hFont : ::GetStockObject(DEFAULT_GUI_FONT));
    ::DrawTextW(hdc, m_label.c_str(), static_cast<int>(m_label.size()), &m_rcLink, kTextFormat | DT_CALCRECT);
    ::SelectObject(hdc, old);
    this->ReleaseDC(hdc);
    if (m_rcLink.right > client.right) m_rcLink.right = client.right;
    if (m_rcLink.bottom > client.bottom) m_rcLink.bottom = client.bottom;
    UpdateTip();
  }

  void Draw(HDC hdc) {
    RECT client = {};
    this->GetClientRect(&client);
    HGDIOBJ old = ::SelectObject(hdc, m_hFont != nullptr ? m_hFont : ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, m_bVisited ? m_clrVisited : m_clrLink);
    ::DrawTextW(hdc, m_label.c_str(), static_cast<int>(m_label.size()), &client, kTextFormat);
    ::SelectObject(hdc, old);
  }
  void EraseBackground(HDC hdc) {
    if (this->GetExStyle() & WS_EX_TRANSPARENT) return;
    RECT client = {};
    this->GetClientRect(&client);
    HBRUSH brush = ::CreateSolidBrush(m_clrBackground);
    ::FillRect(hdc, &client, brush);
    ::DeleteObject(brush);
  }

  // Whether the client point of a mouse message's lParam lies on the label.
  bool IsOverLabel(LPARAM lParam) const {
    const POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    return ::PtInRect(&m_rcLink, point) != FALSE;
  }

  void Click() {
    m_bVisited = true;
    this->Invalidate();
    HWND parent = ::GetParent(this->m_hWnd);
    const int id = this->GetDlgCtrlID();
    if (m_dwExtendedStyle & HLINK_COMMANDBUTTON) {
      ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(this->m_hWnd));
    } else {
      NMHDR notification = {this->m_hWnd, static_cast<UINT_PTR>(id), static_cast<UINT>(NM_CLICK)};
      ::SendMessageW(parent, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&notification));
    }
  }

  LRESULT OnMouseMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (m_hWndTip != nullptr) {
      MSG msg = {this->m_hWnd, uMsg, wParam, lParam, 0, {0, 0}};
      ::SendMessageW(m_hWndTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    Init();
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    if (m_hWndTip != nullptr) ::DestroyWindow(m_hWndTip);
    m_hWndTip = nullptr;
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnEraseBackground(UINT, WPARAM wParam, LPARAM, BOOL&) {
    EraseBackground(reinterpret_cast<HDC>(wParam));
    return 1;
  }
  // WM_PAINT, or WM_PRINTCLIENT into the device context in wParam.
  LRESULT OnPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&) {
    if (uMsg == WM_PRINTCLIENT) {
      HDC hdc = reinterpret_cast<HDC>(wParam);
      if (lParam & PRF_ERASEBKGND) EraseBackground(hdc);
      Draw(hdc);
      return 0;
    }
    PAINTSTRUCT paint;
    HDC hdc = ::BeginPaint(this->m_hWnd, &paint);
    Draw(hdc);
    ::EndPaint(this->m_hWnd, &paint);
    return 0;
  }
  // A static without SS_NOTIFY would let the mouse through to its parent.
  LRESULT OnNcHitTest(UINT, WPARAM, LPARAM, BOOL&) { return HTCLIENT; }
  LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    POINT point = {};
    ::GetCursorPos(&point);
    this->ScreenToClient(&point);
    if (!::PtInRect(&m_rcLink, point)) {
      bHandled = FALSE;
      return 0;
    }
    ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
    return TRUE;
  }
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL&) {
    if (IsOverLabel(lParam)) this->SetCapture();
    return 0;
  }
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL&) {
    if (::GetCapture() != this->m_hWnd) return 0;
    ::ReleaseCapture();
    if (IsOverLabel(lParam)) Click();
    return 0;
  }
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    CalcLabelRect();
    bHandled = FALSE;
    return 0;
  }

  static const UINT kTextFormat = DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;

  std::wstring m_label;
  std::wstring m_hyperLink;
  HFONT m_hFont = nullptr;
  HFONT m_hFontOwned = nullptr;  // the font made by MakeOwnFont, deleted with the object
  HWND m_hWndTip = nullptr;
  DWORD m_dwExtendedStyle = HLINK_UNDERLINED;
  bool m_bVisited = false;
  RECT m_rcLink = {};
};

}  // namespace WTL
