// tray_notify: what the Windows shell sends when the user clicks the installer's tray icon, for machines without
// a notification area to click (Wine under Xvfb). It posts the icon's callback message, WM_NOTIFY_MESSAGE with
// the icon's id 100 and the mouse message, to the installer's main window (class HarbexWndCls), as the shell posts
// it to the window that added the icon.
//
//   tray_notify left     a left click (WM_LBUTTONDOWN): the installer shows its window again
//   tray_notify right    a right click (WM_RBUTTONUP); then waits (at most 10 s) for the menu that the installer
//                        opens and prints its window rectangle in screen pixels, "menu=left,top,right,bottom", so
//                        that the item can be clicked like a user would
//
// Exit code 0 when done, 1 without an installer window, 2 when no menu showed, 3 for a bad command line.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr WPARAM kTrayIconId = 100;
constexpr DWORD kMenuWaitMs = 10000;
constexpr DWORD kPollMs = 50;

// The visible popup menu window of the desktop (the system's menu class), or null.
HWND FindShownMenu() {
  for (HWND menu = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); menu != nullptr;
       menu = FindWindowExW(nullptr, menu, L"#32768", nullptr)) {
    if (IsWindowVisible(menu)) return menu;
  }
  return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring button = argc == 2 ? argv[1] : L"";
  if (button != L"left" && button != L"right") {
    std::fputs("usage: tray_notify left|right\n", stderr);
    return 3;
  }
  HWND installer = FindWindowW(L"HarbexWndCls", nullptr);
  if (installer == nullptr) {
    std::fputs("tray_notify: no installer window\n", stderr);
    return 1;
  }
  const UINT notifyMessage = RegisterWindowMessageW(L"WM_NOTIFY_MESSAGE");
  const LPARAM mouse = button == L"left" ? WM_LBUTTONDOWN : WM_RBUTTONUP;
  // The shell lets the window that added the icon take the foreground for the menu it may open.
  DWORD process = 0;
  GetWindowThreadProcessId(installer, &process);
  AllowSetForegroundWindow(process);
  if (!PostMessageW(installer, notifyMessage, kTrayIconId, mouse)) return 1;
  if (button == L"left") return 0;

  for (DWORD waited = 0; waited < kMenuWaitMs; waited += kPollMs) {
    HWND menu = FindShownMenu();
    RECT box;
    if (menu != nullptr && GetWindowRect(menu, &box) && box.right > box.left) {
      std::printf("menu=%ld,%ld,%ld,%ld\n", box.left, box.top, box.right, box.bottom);
      return 0;
    }
    Sleep(kPollMs);
  }
  std::fputs("tray_notify: no menu showed\n", stderr);
  return 2;
}
