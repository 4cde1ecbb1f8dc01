// Watching what a program shows on the (Xvfb) screen: its visible top-level window, and whether and how much the
// screen inside that window has changed, for timing the first screen and telling one screen from the next.
#pragma once

#include <windows.h>

#include "tests/screen_capture.h"

// The first visible top-level window of the class windowClass that belongs to the process; null when none.
HWND FindVisibleWindow(DWORD processId, const wchar_t* windowClass);

// The screen's pixels inside a window's rectangle at one moment.
using harbex_test::ScreenImage;

// What the screen shows inside the window's rectangle now; an empty image when it cannot be read.
ScreenImage CaptureWindowImage(HWND window);

// True when the image holds at least three colours: a painted page has text and edges, while a window that has
// not drawn yet (or the bare screen behind it) is one flat colour.
bool LooksPainted(const ScreenImage& image);

// The share of pixels (0 to 1) that differ between the two images; 1 when their sizes differ.
double ChangedShare(const ScreenImage& a, const ScreenImage& b);
