#include "installer/msg_dlg_ex.h"

#include <algorithm>

#include "installer/ui_font.h"
#include "installer/ui_strings.h"
#include "installer/web_link.h"
#include "state/process_state.h"

namespace {

// A link address this long or longer is never opened.
const size_t kMaxLinkLength = 4096;

// Glyphs may reach a pixel or two past the advance widths that DrawText measures (Wine renders that way), and
// a static cuts them off at its edge: the message and link controls get this much more room than their
// measured text where the wider rectangle keeps the text's line count.
const int kInkAllowance = 2;

// The buttons of a type: the left one (0 for OK alone, centred), the default one, the minimum client width.
struct ButtonSet {
  int leftId;
  int defaultId;
  int minWidth;
};

ButtonSet ButtonsOf(int type) {
  switch (type) {
    case 1:
      return {IDOK, IDOK, 247};
    case 257:
      return {IDOK, IDCANCEL, 247};
    case 5:
      return {IDRETRY, IDRETRY, 247};
    case 261:
      return {IDRETRY, IDCANCEL, 247};
    default:
      return {0, IDOK, 148};
  }
}

RECT At(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }

// A static shows its text as given, word-wrapped like an edit control, over whatever lies behind it. The
// text is the caller's (a language file's message, a web address), so '&' is no mnemonic here.
void MakePlainWrappingStatic(HWND control) {
  ATL::CWindow window(control);
  window.ModifyStyle(WS_BORDER | SS_CENTERIMAGE | SS_SUNKEN | SS_ELLIPSISMASK | 0x04 | 0x08,
                     WS_GROUP | SS_EDITCONTROL | SS_NOPREFIX);
  window.ModifyStyleEx(WS_EX_STATICEDGE | WS_EX_CLIENTEDGE, WS_EX_TRANSPARENT);
}

}  // namespace

MsgDlgLayout LayoutMsgDlg(int type, SIZE text, bool hasLink, SIZE link) {
  if (!hasLink) link = {0, 0};
  const ButtonSet buttons = ButtonsOf(type);
  // Text whose right margin would be less than 10 pixels widens the box instead of being cut off.
  const int width = std::max<int>(buttons.minWidth, std::max(text.cx, link.cx) + 82);
  const int block = text.cy + (hasLink ? 12 + link.cy : 0);
  const int buttonTop = 90 + block;
  MsgDlgLayout layout = {};
  layout.width = width;
  layout.height = 130 + block;
  layout.whiteBottom = 80 + block;
  layout.text = At(72, 40, text.cx, text.cy);
  layout.icon = At(30, 40 + (text.cy - 32) / 2, 32, 32);
  layout.link = At(72, 52 + text.cy, link.cx, link.cy);
  layout.singleButton = At((width - 88) / 2, buttonTop, 88, 30);
  layout.rightButton = At(width - 98, buttonTop, 88, 30);
  layout.leftButton = At(width - 197, buttonTop, 88, 30);
  return layout;
}

CMsgDlgEx::CMsgDlgEx(HWND owner) : m_owner(owner) {}

void CMsgDlgEx::SetMsgText(const wchar_t* text) { m_msgText = text != nullptr ? text : L""; }

void CMsgDlgEx::SetLinkText(const wchar_t* url) { m_linkText = url != nullptr ? url : L""; }

int CMsgDlgEx::Show(const wchar_t* caption, int type) {
  m_caption = caption != nullptr ? caption : L"Message";
  return Show(type);
}

int CMsgDlgEx::Show(int type) {
  m_type = type;
  const INT_PTR result = DoModal(m_owner != nullptr ? m_owner : ::GetActiveWindow());
  m_icon.reset();
  m_font.reset();
  // The dialog functions answer 0 for an owner that is no window: the box did not run either.
  return result > 0 ? static_cast<int>(result) : -1;
}

LRESULT CMsgDlgEx::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  auto control = [this](int id) -> HWND {
    HWND hWnd = GetDlgItem(id);
    return ::IsWindow(hWnd) ? hWnd : nullptr;
  };
  m_okButton = control(IDOK);
  m_cancelButton = control(IDCANCEL);
  m_ignoreButton = control(IDIGNORE);
  m_retryButton = control(IDRETRY);
  m_textControl = control(IDC_MSG_TEXT);

  m_font.reset(CreateUiFont(g_chineseEdition, -12, 400, 0, 0));
  SetFont(m_font.get());
  for (HWND hWnd : {m_okButton, m_cancelButton, m_retryButton, m_ignoreButton, m_textControl}) {
    if (hWnd != nullptr) ::SendMessageW(hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.get()), TRUE);
  }

  m_icon.reset(static_cast<HICON>(
      ::LoadImageW(ATL::AtlGetThisModule(), MAKEINTRESOURCEW(IDI_MSGDLGEX), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR)));
  HWND icon = control(IDC_MSG_ICON);
  if (icon != nullptr) ::SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(m_icon.get()), 0);
  SetWindowText(m_caption.c_str());

  if (m_okButton != nullptr) ::SetWindowTextW(m_okButton, ui_text::OK.c_str());
  if (m_cancelButton != nullptr) ::SetWindowTextW(m_cancelButton, ui_text::Cancel.c_str());
  if (m_retryButton != nullptr) ::SetWindowTextW(m_retryButton, ui_text::Retry.c_str());

  if (m_textControl != nullptr) {
    MakePlainWrappingStatic(m_textControl);
    ::SetWindowTextW(m_textControl, m_msgText.c_str());
  }

  HWND linkControl = control(IDC_MSG_LINK);
  const bool hasLink = !m_linkText.empty() && linkControl != nullptr && m_link.SubclassWindow(linkControl);
  if (hasLink) {
    MakePlainWrappingStatic(linkControl);
    m_link.KeepLinkFont(CreateUiFont(g_chineseEdition, -12, 400, 0, 1));
    m_link.m_clrLink = RGB(0, 0, 255);
    m_link.m_clrVisited = RGB(255, 0, 255);
    m_link.m_clrBackground = RGB(246, 246, 246);
    m_link.SetExtendedStyle(HLINK_COMMANDBUTTON, HLINK_COMMANDBUTTON);
    m_link.SetLabel(m_linkText.c_str());
    m_link.SetHyperLink(m_linkText.c_str());
  } else if (linkControl != nullptr) {
    ATL::CWindow(linkControl).ModifyStyle(WS_VISIBLE, 0);
  }

  SetUpButtons();

  const SIZE textSize = m_textControl != nullptr ? MeasureText(m_textControl, m_font.get(), m_msgText, 0) : SIZE{};
  const SIZE linkSize = hasLink ? MeasureText(linkControl, m_link.GetLinkFont(), m_linkText, 0) : SIZE{};
  const MsgDlgLayout layout = LayoutMsgDlg(m_type, textSize, hasLink, linkSize);
  if (m_textControl != nullptr) {
    Place(m_textControl, WithInkAllowance(m_textControl, m_font.get(), m_msgText, layout.text));
  }
  Place(icon, layout.icon);
  if (hasLink) Place(linkControl, WithInkAllowance(linkControl, m_link.GetLinkFont(), m_linkText, layout.link));
  if (ButtonsOf(m_type).leftId == 0) {
    Place(m_okButton, layout.singleButton);
  } else {
    Place(ButtonsOf(m_type).leftId == IDOK ? m_okButton : m_retryButton, layout.leftButton);
    Place(m_cancelButton, layout.rightButton);
  }
  m_whiteBottom = layout.whiteBottom;

  // The client area gets the layout's size; the frame keeps what it measures now.
  RECT window = {};
  RECT client = {};
  GetWindowRect(&window);
  GetClientRect(&client);
  const int frameWidth = (window.right - window.left) - (client.right - client.left);
  const int frameHeight = (window.bottom - window.top) - (client.bottom - client.top);
  SetWindowPos(nullptr, 0, 0, layout.width + frameWidth, layout.height + frameHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CenterWindow();
  return FALSE;  // the focus is on the default button already
}

void CMsgDlgEx::SetUpButtons() {
  const ButtonSet buttons = ButtonsOf(m_type);
  struct ButtonUse {
    HWND hWnd;
    int id;
    bool shown;
    bool enabled;
  };
  const ButtonUse uses[] = {
      {m_okButton, IDOK, buttons.leftId != IDRETRY, buttons.leftId != IDRETRY},
      {m_cancelButton, IDCANCEL, buttons.leftId != 0, true},  // Escape and the close box need it enabled
      {m_retryButton, IDRETRY, buttons.leftId == IDRETRY, buttons.leftId != IDOK},
      {m_ignoreButton, IDIGNORE, false, false},
  };
  for (const ButtonUse& use : uses) {
    if (use.hWnd == nullptr) continue;
    ::ShowWindow(use.hWnd, use.shown ? SW_SHOWNA : SW_HIDE);
    ::EnableWindow(use.hWnd, use.enabled);
    ::SendMessageW(use.hWnd, BM_SETSTYLE, use.id == buttons.defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
  // The dialog manager takes Enter from the default id, which the template set to OK.
  SendMessage(DM_SETDEFID, buttons.defaultId);
  HWND defaultButton = GetDlgItem(buttons.defaultId);
  if (::IsWindow(defaultButton)) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(defaultButton), TRUE);
}

SIZE CMsgDlgEx::MeasureText(HWND control, HFONT font, const std::wstring& text, int width) const {
  RECT bounds = {};
  ::GetClientRect(control, &bounds);
  if (width > 0) bounds.right = bounds.left + width;
  HDC hdc = ::GetDC(control);
  HGDIOBJ old = ::SelectObject(hdc, font);
  ::DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &bounds,
              DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
  ::SelectObject(hdc, old);
  ::ReleaseDC(control, hdc);
  return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

RECT CMsgDlgEx::WithInkAllowance(HWND control, HFONT font, const std::wstring& text, RECT rect) const {
  const int width = rect.right - rect.left;
  if (width > 0 && MeasureText(control, font, text, width + kInkAllowance).cy == rect.bottom - rect.top) {
    rect.right += kInkAllowance;
  }
  return rect;
}

void CMsgDlgEx::Place(HWND control, const RECT& rect) {
  if (control != nullptr) {
    ::MoveWindow(control, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  }
}

LRESULT CMsgDlgEx::OnLinkClicked(WORD, WORD, HWND, BOOL&) {
  const std::wstring& url = m_link.GetHyperLink();
  if (!url.empty() && url.size() < kMaxLinkLength) OpenWebLink(m_hWnd, url.c_str());
  return 0;
}

LRESULT CMsgDlgEx::OnButton(WORD, WORD id, HWND, BOOL&) {
  EndDialog(id);
  return 0;
}

LRESULT CMsgDlgEx::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  m_okButton = m_cancelButton = m_ignoreButton = m_retryButton = m_textControl = nullptr;
  bHandled = FALSE;
  return 0;
}

LRESULT CMsgDlgEx::OnCtlColorStatic(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (!(::GetWindowLongW(reinterpret_cast<HWND>(lParam), GWL_EXSTYLE) & WS_EX_TRANSPARENT)) {
    bHandled = FALSE;
    return 0;
  }
  ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
  return reinterpret_cast<LRESULT>(::GetStockObject(HOLLOW_BRUSH));
}

LRESULT CMsgDlgEx::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  PAINTSTRUCT paint;
  HDC hdc = ::BeginPaint(m_hWnd, &paint);
  RECT band = {};
  GetClientRect(&band);
  band.bottom = m_whiteBottom;
  ::FillRect(hdc, &band, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  ::EndPaint(m_hWnd, &paint);
  return 0;
}
