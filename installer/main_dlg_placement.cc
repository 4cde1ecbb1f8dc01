// Where the window stands and what of it drags: the content kept centred on the screen, the caption area, and
// the notification area's icon, popup and menu texts.
#include <cstdio>
#include <cwchar>

#include "installer/balloon_wnd.h"
#include "installer/main_dlg.h"
#include "installer/page_elements.h"
#include "installer/resource.h"
#include "installer/ui_strings.h"

namespace {

// The content box of an element relative to the root (client coordinates); false when it has none.
bool ContentBox(HELEMENT element, RECT* box) {
  // The null test comes first, so callers can pass the result of FindElementById without checking
  // it.
  return element != nullptr && HTMLayoutGetElementLocation(element, box, ROOT_RELATIVE | CONTENT_BOX) == HLDOM_OK;
}

LONG Height(const RECT& r) { return r.bottom - r.top; }

// The tip field of the tray icon holds this many characters and the terminator.
constexpr size_t kTipLength = 127;

}  // namespace

// Moves the window down by half of the height it has beyond the content: a window of 800 with
// content of 470 goes down 165. The content box is stored even when nothing moves, because
// RecenterOnContentResize measures the next change against it.
void CMainDlg::CenterOnContent() {
  RECT content = {};
  if (!ContentBox(FindElementById(m_rootElement, L"install_div"), &content)) return;
  RECT window = {};
  GetWindowRect(&window);
  m_contentRect = content;
  const LONG shift = (Height(window) - Height(content)) >> 1;
  if (Height(window) > Height(content) && shift != 0) {
    MoveWindow(window.left, window.top + shift, window.right - window.left, Height(window), FALSE);
  }
}

// Moves the window by half the change in content height and keeps its size: content growing from
// 400 to 500 lifts it by 50, shrinking back lowers it by 50.
void CMainDlg::RecenterOnContentResize() {
  RECT content = {};
  if (!ContentBox(FindElementById(m_rootElement, L"install_div"), &content)) return;
  RECT window = {};
  GetWindowRect(&window);
  // The old box has to be copied before the member takes the new one, or the heights would always
  // compare equal.
  const RECT old = m_contentRect;
  m_contentRect = content;
  if (Height(old) == Height(content)) return;
  const LONG shift = (Height(content) - Height(old)) >> 1;
  if (shift != 0) MoveWindow(window.left, window.top - shift, window.right - window.left, Height(window), FALSE);
}

void CMainDlg::UpdateCaptionRect(RECT* out) {
  // Without install_div the rectangle stays empty, and at stage 0 no point then lies in the
  // caption.
  SetRectEmpty(out);
  ContentBox(FindElementById(m_rootElement, L"install_div"), out);
  if (g_stage == 0) return;

  const std::wstring coordinate = GetElementAttribute(m_bodyElement, "coordinate");
  if (!coordinate.empty()) {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Numbers that are not parsed stay 0, so "1,2" leaves x2 at 0 and falls through to the button
    // rule.
    swscanf(coordinate.c_str(), L"%d,%d,%d,%d", &x1, &y1, &x2, &y2);
    if (x2 > x1 && y2 > y1) {
      // The body's coordinates count from the corner of install_div: with that corner at (20, 30),
      // "0,0,400,40" gives (20, 30)-(420, 70).
      SetRect(out, out->left + x1, out->top + y1, out->left + x2, out->top + y2);
      return;
    }
  }
  GetClientRect(out);
  HELEMENT button = FindElementById(m_bodyElement, L"minimize");
  if (button == nullptr) button = FindElementById(m_bodyElement, L"close");
  RECT box = {};
  // With neither button on the page the whole client area remains the caption.
  if (ContentBox(button, &box)) {
    out->right = box.left;
    out->bottom = box.bottom;
  }
}

// Takes client coordinates. The close element is tested first because the caption rectangle may
// cover it, and a point there must not count as caption.
bool CMainDlg::IsCaptionPoint(POINT point) {
  RECT close = {};
  if (ContentBox(FindElementById(m_bodyElement, L"close"), &close) && PtInRect(&close, point)) return false;
  RECT caption = {};
  UpdateCaptionRect(&caption);
  return PtInRect(&caption, point) != FALSE;
}

int CMainDlg::AddTrayIcon(const wchar_t* tip, UINT id) {
  m_trayIcon = NOTIFYICONDATAW();
  m_trayIcon.cbSize = NOTIFYICONDATAW_V3_SIZE;
  m_trayIcon.hWnd = m_hWnd;
  m_trayIcon.uID = id;
  m_trayIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  m_trayIcon.uCallbackMessage = WM_NOTIFY_MESSAGE;
  // The image is loaded without LR_SHARED, so m_trayIconImage holds it and m_trayIcon only borrows
  // the handle.
  m_trayIconImage.reset(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_HARBEX),
                                                      IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                      GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR)));
  m_trayIcon.hIcon = m_trayIconImage.get();
  if (tip != nullptr) wcsncpy(m_trayIcon.szTip, tip, kTipLength);
  // wcsncpy writes no terminator when the tip has 127 characters or more.
  m_trayIcon.szTip[kTipLength] = L'\0';
  Shell_NotifyIconW(NIM_ADD, &m_trayIcon);
  return 1;
}

void CMainDlg::RemoveTrayIcon() {
  if (m_trayIcon.cbSize == 0) return;
  Shell_NotifyIconW(NIM_DELETE, &m_trayIcon);
  m_trayIcon = NOTIFYICONDATAW();
}

// The flag is set before the popup is created, so a repeated call creates no second one.
// ShowLaunchPage later closes the popup through m_popupWnd.
int CMainDlg::ShowTrayBalloon() {
  if (m_popupShown) return 1;
  m_popupShown = true;
  m_popupWnd = CBalloonWnd::ShowBalloon(m_hWnd);
  return 1;
}

// Walks the menu by position, since a submenu has no command id to address it by, and descends
// into each submenu after naming its entry.
void CMainDlg::LocalizeMenu(HMENU menu) {
  const int count = GetMenuItemCount(menu);
  for (int position = 0; position < count; ++position) {
    HMENU submenu = GetSubMenu(menu, position);
    const UINT id = GetMenuItemID(menu, position);
    // GetMenuItemID answers -1 for a submenu and 0 for a separator.
    if (submenu == nullptr && (id == 0 || id == static_cast<UINT>(-1))) continue;
    if (!ui_text::Exit.empty()) {
      MENUITEMINFOW item = {sizeof(item)};
      // MIIM_STRING alone replaces the text and leaves the item's id and submenu as they are.
      item.fMask = MIIM_STRING;
      item.dwTypeData = const_cast<wchar_t*>(ui_text::Exit.c_str());
      SetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &item);
    }
    if (submenu != nullptr) LocalizeMenu(submenu);
  }
}
