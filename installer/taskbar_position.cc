#include "installer/taskbar_position.h"

namespace {

TaskbarLayoutSource layoutSource = &QueryTaskbarLayout;

}  // namespace

TaskbarLayout QueryTaskbarLayout() {
  TaskbarLayout layout;
  HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
  if (tray != nullptr && !GetWindowRect(tray, &layout.taskbar)) SetRectEmpty(&layout.taskbar);
  const POINT corner = {layout.taskbar.left, layout.taskbar.top};
  MONITORINFO info = {sizeof(info)};
  if (GetMonitorInfoW(MonitorFromPoint(corner, MONITOR_DEFAULTTONEAREST), &info)) {
    layout.monitor = info.rcMonitor;
  } else {
    GetWindowRect(GetDesktopWindow(), &layout.monitor);
  }
  return layout;
}

TaskbarLayoutSource SetTaskbarLayoutSource(TaskbarLayoutSource source) {
  const TaskbarLayoutSource previous = layoutSource;
  layoutSource = source != nullptr ? source : &QueryTaskbarLayout;
  return previous;
}

TaskbarLayout CurrentTaskbarLayout() { return layoutSource(); }

POINT CalcTaskbarPosition(int w, int h, const TaskbarLayout& layout) {
  const RECT& t = layout.taskbar;
  const RECT& m = layout.monitor;
  // The empty rectangle would read as a top taskbar and put the popup off the screen, left of it: without a
  // taskbar the popup takes the monitor's bottom corner, where most desktops have the end of theirs.
  if (IsRectEmpty(&t)) return POINT{m.right - w, m.bottom - h};
  if (t.left == m.left && t.top == m.top && t.bottom == m.bottom) return POINT{t.right, t.bottom - h};
  if (t.left == m.left && t.top == m.top) return POINT{t.right - w, t.bottom};
  if (t.top == m.top) return POINT{t.right + t.left - m.right - w, t.bottom - h};
  return POINT{t.right - w, t.bottom + t.top - m.bottom - h};
}
