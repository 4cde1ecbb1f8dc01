#include "installer/balloon_wnd.h"

#include <cstdint>
#include <cwchar>
#include <string>

#include "installer/page_elements.h"
#include "state/process_state.h"

namespace {

// Event groups of the popup's page: mouse, keys, arrived data and behaviour events.
constexpr UINT kSubscription = HANDLE_MOUSE | HANDLE_KEY | HANDLE_DATA_ARRIVED | HANDLE_BEHAVIOR_EVENT;
constexpr UINT kRestyleAndMeasure = REDRAW_NOW | RESET_STYLE_THIS | RESET_STYLE_DEEP | MEASURE_INPLACE | MEASURE_DEEP;

// The first element below root that the selector selects, held; null when there is none or it cannot be held.
HELEMENT HoldFirst(HELEMENT root, const char* selector) {
  HELEMENT found = FindFirstElement(root, selector);
  return found != nullptr && HTMLayout_UseElement(found) == HLDOM_OK ? found : nullptr;
}

bool HasIdIgnoringCase(HELEMENT element, const wchar_t* id) {
  return _wcsicmp(GetElementAttribute(element, "id").c_str(), id) == 0;
}

bool ContentBoxHolds(HELEMENT element, POINT point) {
  RECT box = {};
  return HTMLayoutGetElementLocation(element, &box, ROOT_RELATIVE | CONTENT_BOX) == HLDOM_OK &&
         PtInRect(&box, point);
}

}  // namespace

CBalloonWnd::CBalloonWnd(const ViewCreateParams& params) : CHTMLViewImpl<CBalloonWnd>(params) {}

CBalloonWnd::~CBalloonWnd() { ReleaseCaption(); }

HWND CBalloonWnd::ShowBalloon(HWND owner) {
  ViewCreateParams record;
  const std::wstring package = g_baseDir + L"install_data\\insui.zip";
  if (!InitViewCreateParams(SourceZipFile, 0, L"insui/download-popup.htm", &record, package.c_str(), nullptr)) {
    return nullptr;
  }
  record.resizable = false;
  record.layered = true;
  record.keepSystemFrame = false;
  record.subscription = kSubscription;

  CBalloonWnd* popup = new CBalloonWnd(record);
  // WS_EX_NOACTIVATE besides the tool-window style: neither the system nor a window manager that offers windows
  // the focus activates the popup.
  HWND window = popup->Create(nullptr, nullptr, nullptr, WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
  if (window == nullptr) {
    delete popup;
    return nullptr;
  }
  popup->ShowNearTaskbar();
  return window;
}

void CBalloonWnd::ShowNearTaskbar() {
  if (m_rootElement != nullptr) HTMLayoutUpdateElementEx(m_rootElement, kRestyleAndMeasure);
  // The corner is reckoned for the page's own size: the window's minimum tracking size may make it larger
  // (down and to the right, where the page has nothing to show and the pixels stay transparent), so that the
  // page's card, drawn at its top left, sits in the corner next to the end of the taskbar.
  const int w = HTMLayoutGetMinWidth(m_hWnd);
  const int h = HTMLayoutGetMinHeight(m_hWnd, w);
  const POINT corner = CalcTaskbarPosition(w, h);
  SetWindowPos(HWND_TOPMOST, corner.x, corner.y, w, h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  SetTimer(kCloseTimer, kCloseDelayMs);
}

POINT CBalloonWnd::CalcTaskbarPosition(int w, int h) {
  return ::CalcTaskbarPosition(w, h, CurrentTaskbarLayout());
}

void CBalloonWnd::SetProgress(int percent) {
  if (IsWindow() && m_rootElement != nullptr) ShowDownloadPercent(m_rootElement, percent);
}

int CBalloonWnd::DownloadedPercent() {
  const std::uint64_t size = static_cast<std::uint32_t>(g_packageSize);
  if (size == 0) return 0;
  const std::uint64_t percent = std::uint64_t{g_totalDownloaded} * 100 / size;
  return percent > 100 ? 100 : static_cast<int>(percent);
}

void CBalloonWnd::GetMinTrackSize(POINT* size) {
  size->x = kMinWidth;
  size->y = kMinHeight;
}

bool CBalloonWnd::IsCaptionPoint(POINT point) {
  if (m_captionElement == nullptr || !ContentBoxHolds(m_captionElement, point)) return false;
  return m_closeElement == nullptr || !ContentBoxHolds(m_closeElement, point);
}

LRESULT CBalloonWnd::OnDocumentComplete() {
  CHTMLViewImpl<CBalloonWnd>::OnDocumentComplete();
  ReleaseCaption();
  HELEMENT root = nullptr;
  HTMLayoutGetRootElement(m_hWnd, &root);
  m_captionElement = HoldFirst(root, ".caption");
  m_closeElement = HoldFirst(m_captionElement, "#WIN-CLOSE");
  SetProgress(DownloadedPercent());
  return 0;
}

bool CBalloonWnd::on_event(HELEMENT he, HELEMENT target, UINT type, UINT reason) {
  if (type == BUTTON_CLICK && HasIdIgnoringCase(target, L"close")) PostMessage(WM_CLOSE, 0, 0);
  return CHTMLViewImpl<CBalloonWnd>::on_event(he, target, type, reason);
}

bool CBalloonWnd::on_mouse(HELEMENT he, HELEMENT target, UINT event_type, POINT pt, UINT mouseButtons,
                           UINT keyboardStates) {
  if (event_type != MOUSE_CLICK || !HasIdIgnoringCase(target, L"BTN_CLOSE")) return false;
  PostMessage(WM_CLOSE, 0, 0);
  return true;
}

LRESULT CBalloonWnd::OnKeyDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if (wParam == VK_ESCAPE) {
    PostMessage(WM_CLOSE, 0, 0);
  } else {
    handled = FALSE;
  }
  return 0;
}

LRESULT CBalloonWnd::OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if (wParam == kCloseTimer) {
    KillTimer(kCloseTimer);
    PostMessage(WM_CLOSE, 0, 0);
  }
  return 0;
}

LRESULT CBalloonWnd::OnProgress(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  SetProgress(static_cast<int>(wParam));
  return 0;
}

LRESULT CBalloonWnd::OnMouseActivate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  return MA_NOACTIVATE;
}

// Consumed, so that a change of focus leaves the popup's page as it is.
LRESULT CBalloonWnd::OnKillFocus(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) { return 0; }

// A press on the caption starts the system's move loop directly: the default handling would activate the popup
// before it lets it be dragged.
LRESULT CBalloonWnd::OnNcLButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if (wParam != HTCAPTION) {
    handled = FALSE;
    return 0;
  }
  SendMessage(WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
  return 0;
}

// The move loop places the window where it was dragged with an activating move: no move may activate the popup.
LRESULT CBalloonWnd::OnWindowPosChanging(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  reinterpret_cast<WINDOWPOS*>(lParam)->flags |= SWP_NOACTIVATE;
  handled = FALSE;
  return 0;
}

void CBalloonWnd::ReleaseCaption() {
  if (m_closeElement != nullptr) HTMLayout_UnuseElement(m_closeElement);
  if (m_captionElement != nullptr) HTMLayout_UnuseElement(m_captionElement);
  m_closeElement = nullptr;
  m_captionElement = nullptr;
}
