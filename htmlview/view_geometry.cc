/*
 * Sorts points into window borders and works out where a maximised window goes. The desktop
 * queries are kept apart from the arithmetic: QueryDesktopLayout fills a DesktopLayout from the
 * system, and MaximizedRectFor computes from that struct alone, so it can run on made-up layouts.
 */
#include "htmlview/view_geometry.h"

#include <shellapi.h>

int HitTestBorder(int x, int y, const RECT& inner, const RECT& outer) {
  // The top band is tested first and includes y == inner.top, so where bands meet in a degenerate
  // rectangle the top wins.
  if (outer.top <= y && y <= inner.top) {
    if (outer.left <= x && x <= inner.left) return HTTOPLEFT;
    if (inner.left < x && x <= inner.right) return HTTOP;
    if (inner.right < x && x <= outer.right) return HTTOPRIGHT;
    return -1;
  }
  if (inner.bottom <= y && y <= outer.bottom) {
    if (outer.left <= x && x <= inner.left) return HTBOTTOMLEFT;
    if (inner.left < x && x <= inner.right) return HTBOTTOM;
    if (inner.right < x && x <= outer.right) return HTBOTTOMRIGHT;
    return -1;
  }
  if (outer.left <= x && x <= inner.left && inner.top <= y && y <= inner.bottom) return HTLEFT;
  if (inner.right <= x && x <= outer.right && inner.top <= y && y <= inner.bottom) return HTRIGHT;
  return -1;
}

DesktopLayout QueryDesktopLayout(HWND window) {
  DesktopLayout layout;
  WINDOWPLACEMENT placement = {sizeof(placement)};
  GetWindowPlacement(window, &placement);
  HMONITOR monitor = MonitorFromRect(&placement.rcNormalPosition, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info = {sizeof(info)};
  if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
    layout.hasMonitor = true;
    layout.monitor = info.rcMonitor;
    layout.workArea = info.rcWork;
  } else {
    // A monitor whose details could not be read counts as none, which also keeps taskbarOnMonitor
    // false below.
    monitor = nullptr;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &layout.primaryWorkArea, 0);
  }
  APPBARDATA bar = {sizeof(bar)};
  layout.taskbarAutoHide = (SHAppBarMessage(ABM_GETSTATE, &bar) & ABS_AUTOHIDE) != 0;
  if (layout.taskbarAutoHide && SHAppBarMessage(ABM_GETTASKBARPOS, &bar)) {
    // MONITOR_DEFAULTTONULL yields null for a bar that is on no monitor, instead of the nearest
    // one.
    layout.taskbarOnMonitor = monitor != nullptr && MonitorFromRect(&bar.rc, MONITOR_DEFAULTTONULL) == monitor;
    layout.taskbarEdge = bar.uEdge;
  }
  return layout;
}

RECT MaximizedRectFor(const DesktopLayout& layout) {
  RECT r = layout.primaryWorkArea;
  if (layout.hasMonitor) {
    r = layout.workArea;
    // Work area 1920..3840 on a monitor starting at x = 1920 becomes 0..1920.
    OffsetRect(&r, -layout.monitor.left, -layout.monitor.top);
  }
  if (layout.taskbarAutoHide && layout.taskbarOnMonitor) {
    switch (layout.taskbarEdge) {
      case ABE_LEFT: ++r.left; break;
      case ABE_TOP: ++r.top; break;
      case ABE_RIGHT: --r.right; break;
      case ABE_BOTTOM: --r.bottom; break;
      default: break;
    }
  }
  return r;
}
