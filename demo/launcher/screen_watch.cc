/*
 * Finds a process's visible window by class name and judges images of the screen area it covers.
 * EnumWindows hands windows to CheckWindow, which reports back through a WindowSearch on
 * FindVisibleWindow's stack. The image judgements keep no state between calls.
 */
#include "demo/launcher/screen_watch.h"

#include <set>

namespace {

struct WindowSearch {
  DWORD processId;
  const wchar_t* windowClass;
  HWND found;
};

BOOL CALLBACK CheckWindow(HWND window, LPARAM parameter) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t className[256] = {};
  if (owner != search->processId || !IsWindowVisible(window) ||
      GetClassNameW(window, className, ARRAYSIZE(className)) == 0 ||
      lstrcmpW(className, search->windowClass) != 0) {
    return TRUE;
  }
  search->found = window;
  // Stopping here makes the first match win; a search without a match leaves found null.
  return FALSE;
}

}  // namespace

HWND FindVisibleWindow(DWORD processId, const wchar_t* windowClass) {
  WindowSearch search = {processId, windowClass, nullptr};
  EnumWindows(CheckWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

ScreenImage CaptureWindowImage(HWND window) {
  ScreenImage image;
  if (!harbex_test::CaptureWindowArea(window, image)) return ScreenImage();
  return image;
}

bool LooksPainted(const ScreenImage& image) {
  std::set<DWORD> colours;
  for (DWORD pixel : image.pixels) {
    colours.insert(pixel);
    if (colours.size() >= 3) return true;
  }
  return false;
}

double ChangedShare(const ScreenImage& a, const ScreenImage& b) {
  // Testing for empty pixels here also keeps the division below from being 0 / 0; 3 changed pixels
  // of 12 give 0.25.
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 1.0;
  size_t changed = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (a.pixels[i] != b.pixels[i]) ++changed;
  }
  return static_cast<double>(changed) / a.pixels.size();
}
