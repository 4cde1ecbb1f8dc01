/*
 * Checks the popup's placement in two separate ways. The first test feeds made-up taskbar and
 * monitor rectangles to the calculation, so it does not depend on the desktop. The second compares
 * the layout read from the real desktop with direct Windows calls, and makes a window of the
 * taskbar's class when the desktop has none.
 */
#include "installer/taskbar_position.h"

#include <gtest/gtest.h>

namespace {

TEST(CalcTaskbarPosition, CornerNextToTheEndOfTheTaskbar) {
  const RECT monitor = {0, 0, 1920, 1080};
  // For the plain bottom row x is 1920 - 420 = 1500 and y is 1080 + 1040 - 1080 - 310 = 730, so
  // the popup ends at the taskbar's top, 1040. Ten pixels higher, y is 1070 + 1030 - 1080 - 310 =
  // 710.
  struct Case {
    const char* name;
    RECT taskbar;
    RECT monitor;
    int w, h;
    POINT expected;
  } cases[] = {
      {"bottom", {0, 1040, 1920, 1080}, monitor, 420, 310, {1500, 730}},
      {"bottom, page below the minimum size", {0, 1040, 1920, 1080}, monitor, 320, 200, {1600, 840}},
      {"left", {0, 0, 60, 1080}, monitor, 420, 310, {60, 770}},
      {"top", {0, 0, 1920, 40}, monitor, 420, 310, {1500, 40}},
      {"right", {1860, 0, 1920, 1080}, monitor, 420, 310, {1440, 770}},
      {"no taskbar window: the monitor's bottom corner", {0, 0, 0, 0}, monitor, 420, 310, {1500, 770}},
      // A second monitor to the right of the first: the same corners, shifted.
      {"bottom of the second monitor", {1920, 1040, 3840, 1080}, {1920, 0, 3840, 1080}, 420, 310, {3420, 730}},
      {"right of the second monitor", {3780, 0, 3840, 1080}, {1920, 0, 3840, 1080}, 420, 310, {3360, 770}},
      // A taskbar that does not reach the monitor's bottom edge still counts from its own bottom and top.
      {"bottom, 10 pixels above the edge", {0, 1030, 1920, 1070}, monitor, 420, 310, {1500, 710}},
  };
  for (const Case& c : cases) {
    TaskbarLayout layout;
    layout.taskbar = c.taskbar;
    layout.monitor = c.monitor;
    const POINT p = CalcTaskbarPosition(c.w, c.h, layout);
    EXPECT_EQ(p.x, c.expected.x) << c.name;
    EXPECT_EQ(p.y, c.expected.y) << c.name;
  }
}

// A window of the taskbar's class, made by the test when the desktop has none.
LRESULT CALLBACK PlainProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, msg, wParam, lParam);
}

TEST(QueryTaskbarLayout, ReadsTheTaskbarWindowAndItsMonitor) {
  HWND made = nullptr;
  if (FindWindowW(L"Shell_TrayWnd", nullptr) == nullptr) {
    const TaskbarLayout none = QueryTaskbarLayout();
    EXPECT_TRUE(IsRectEmpty(&none.taskbar));
    MONITORINFO primary = {sizeof(primary)};
    // Without a taskbar the corner is (0, 0), which lies on the primary monitor, so that monitor
    // is expected.
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary));
    EXPECT_TRUE(EqualRect(&none.monitor, &primary.rcMonitor));

    WNDCLASSW tray = {};
    tray.lpfnWndProc = &PlainProc;
    tray.hInstance = GetModuleHandleW(nullptr);
    tray.lpszClassName = L"Shell_TrayWnd";
    ASSERT_NE(RegisterClassW(&tray), 0);
    // The window is never shown; finding it and reading its rectangle work for a hidden window
    // too.
    made = CreateWindowExW(WS_EX_TOOLWINDOW, L"Shell_TrayWnd", nullptr, WS_POPUP, 0, 900, 700, 40, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(made, nullptr);
  }
  HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
  ASSERT_NE(tray, nullptr);
  RECT expected;
  GetWindowRect(tray, &expected);
  const TaskbarLayout layout = QueryTaskbarLayout();
  EXPECT_TRUE(EqualRect(&layout.taskbar, &expected));
  MONITORINFO info = {sizeof(info)};
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{expected.left, expected.top}, MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_TRUE(EqualRect(&layout.monitor, &info.rcMonitor));
  // Cleans up only what the test made. The window goes first, since a class cannot be unregistered
  // while a window of it exists.
  if (made != nullptr) {
    DestroyWindow(made);
    UnregisterClassW(L"Shell_TrayWnd", GetModuleHandleW(nullptr));
  }
}

}  // namespace
