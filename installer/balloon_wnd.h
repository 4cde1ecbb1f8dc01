// CBalloonWnd: the progress popup. A small, short-lived view over the page "insui/download-popup.htm" of the UI
// package that shows the download's percent in the corner next to the taskbar while the main window is hidden in
// the tray. It appears topmost without taking the activation, never takes it from a click either, and closes
// itself after 5 seconds, on Escape, on a click on an element with the id "close" or "BTN_CLOSE", on the page's
// window-close button, or on a WM_CLOSE from the main window. It owns itself once its window exists and is
// deleted after its window has been destroyed; the main window keeps only its handle.
//
// What it needs of its page: the drag area ".caption" with the close button "#WIN-CLOSE" inside it, the text
// element "download_rate" and the progress element "download_progress" (ids), and the close elements "close"
// (a button) and "BTN_CLOSE"; whatever is missing is skipped.
#pragma once

#include <windows.h>

#include "htmlview/html_view_impl.h"
#include "htmlview/sync_active_frame.h"
#include "installer/taskbar_position.h"
#include "state/window_messages.h"

class CBalloonWnd : public CHTMLViewImpl<CBalloonWnd>, public CSyncActiveFrame<CBalloonWnd> {
 public:
  DECLARE_WND_SUPERCLASS(L"harbex_balloon_wnd", nullptr)

  enum { kCloseTimer = 17, kCloseDelayMs = 5000, kMinWidth = 400, kMinHeight = 300 };

  explicit CBalloonWnd(const ViewCreateParams& params);
  // Releases the caption and close elements; the view then releases its own.
  ~CBalloonWnd() override;

  // Makes the popup over <g_baseDir>install_data\insui.zip and shows it near the taskbar. The popup has no owner
  // or parent window; owner is the main window that asks for it. Returns the popup's window, or null (nothing
  // on screen, the object deleted) when the page record or the window cannot be made.
  static HWND ShowBalloon(HWND owner);

  // Sizes the window to its page's minimum size (the minimum tracking size still applies), places it next to
  // the taskbar topmost, shows it without activating it and starts the 5-second close timer.
  void ShowNearTaskbar();

  // The top-left corner for a w x h popup next to the taskbar of the current taskbar layout.
  static POINT CalcTaskbarPosition(int w, int h);

  // Shows the percent as the text "<percent>%" of "download_rate" and as the value of "download_progress";
  // nothing once the window is gone or before the document has loaded.
  void SetProgress(int percent);

  BEGIN_MSG_MAP(CBalloonWnd)
    CHAIN_MSG_MAP(CSyncActiveFrame<CBalloonWnd>)
    CHAIN_MSG_MAP(CHTMLViewImpl<CBalloonWnd>)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(CAsynDataDown_Progress, OnProgress)
    MESSAGE_HANDLER(WM_MOUSEACTIVATE, OnMouseActivate)
    MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
    MESSAGE_HANDLER(WM_NCLBUTTONDOWN, OnNcLButtonDown)
    MESSAGE_HANDLER(WM_WINDOWPOSCHANGING, OnWindowPosChanging)
  END_MSG_MAP()

  // 400 x 300: the popup is never smaller, whatever its page's minimum size.
  void GetMinTrackSize(POINT* size) override;
  // In the caption element's content box and not in the close element's; false without a caption element.
  bool IsCaptionPoint(POINT point) override;
  // Keeps the caption and close elements of the new document and shows the percent already on disk.
  LRESULT OnDocumentComplete() override;
  // A click on a button with the id "close" (any letter case) closes the popup; then the window buttons and
  // the edit context menu of the view.
  bool on_event(HELEMENT he, HELEMENT target, UINT type, UINT reason) override;
  // A click on the element with the id "BTN_CLOSE" (any letter case) closes the popup.
  bool on_mouse(HELEMENT he, HELEMENT target, UINT event_type, POINT pt, UINT mouseButtons,
                UINT keyboardStates) override;

 private:
  LRESULT OnKeyDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnTimer(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnProgress(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnMouseActivate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnKillFocus(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnNcLButtonDown(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
  LRESULT OnWindowPosChanging(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);

  // Lets go of the caption and close elements.
  void ReleaseCaption();
  // The percent of the package on disk: g_totalDownloaded x 100 / g_packageSize (as unsigned) in 64 bits,
  // truncated, at most 100; 0 when the package size is 0.
  static int DownloadedPercent();

  HELEMENT m_captionElement = nullptr;  // the first ".caption", held
  HELEMENT m_closeElement = nullptr;    // the first "#WIN-CLOSE" inside it, held
};
