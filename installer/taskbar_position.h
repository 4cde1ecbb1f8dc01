// Where the progress popup goes: the corner of the screen next to the end of the taskbar. The desktop is read
// through a replaceable source, so that the placement can be checked for any taskbar and monitor.
#pragma once

#include <windows.h>

// What the desktop answers about the taskbar and its monitor.
struct TaskbarLayout {
  RECT taskbar = {};  // the window rectangle of the taskbar window, empty when there is none
  RECT monitor = {};  // the monitor nearest to the taskbar's top-left corner
};

// Reads the layout: the rectangle of the window of class "Shell_TrayWnd" (empty without one) and the rcMonitor
// of the monitor nearest to its top-left corner, or the desktop window's rectangle when the monitor cannot be
// read.
TaskbarLayout QueryTaskbarLayout();

// A source of the layout; QueryTaskbarLayout is the one in use unless another has been put in place.
using TaskbarLayoutSource = TaskbarLayout (*)();
// Puts a source in place (null: QueryTaskbarLayout again) and returns the one it replaces. UI thread only.
TaskbarLayoutSource SetTaskbarLayoutSource(TaskbarLayoutSource source);
// The layout from the source in place.
TaskbarLayout CurrentTaskbarLayout();

// The top-left corner for a window of w x h pixels next to the end of the taskbar. By the taskbar's position:
// left (flush with the monitor's left, top and bottom): (T.right, T.bottom - h); top (flush left and top):
// (T.right - w, T.bottom); right (flush top only): (T.right + T.left - M.right - w, T.bottom - h); any other
// case counts as bottom: (T.right - w, T.bottom + T.top - M.bottom - h). Without a taskbar window (an empty
// rectangle), the bottom corner of the monitor: (M.right - w, M.bottom - h).
POINT CalcTaskbarPosition(int w, int h, const TaskbarLayout& layout);
