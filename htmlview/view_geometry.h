// The geometry of a borderless view window: which border a point lies on, and the rectangle a maximised window
// takes on its monitor.
#pragma once

#include <windows.h>
#include <shellapi.h>

// The hit-test code of the point (x, y) between the outer and the inner rectangle (all comparisons inclusive;
// inner lies within outer): HTTOPLEFT, HTTOP, HTTOPRIGHT, HTBOTTOMLEFT, HTBOTTOM, HTBOTTOMRIGHT, HTLEFT or
// HTRIGHT, or -1 when the point is on no border.
int HitTestBorder(int x, int y, const RECT& inner, const RECT& outer);

// What the desktop answers about the monitor of a window, gathered by QueryDesktopLayout.
struct DesktopLayout {
  bool hasMonitor = false;
  RECT monitor = {};          // the monitor's rectangle (its origin is the top-left corner)
  RECT workArea = {};         // the monitor's work area
  RECT primaryWorkArea = {};  // used when no monitor was found
  bool taskbarAutoHide = false;
  bool taskbarOnMonitor = false;
  UINT taskbarEdge = ABE_BOTTOM;
};

// Asks the system about the monitor nearest to the window's restored rectangle and the taskbar.
DesktopLayout QueryDesktopLayout(HWND window);

// The maximised rectangle: the monitor's work area relative to the monitor's origin (or the primary work area
// when there is no monitor), with the edge on the side of an auto-hidden taskbar of that monitor moved 1 pixel
// inwards so that the taskbar can still be summoned.
RECT MaximizedRectFor(const DesktopLayout& layout);
