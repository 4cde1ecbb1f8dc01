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
  RECT r;
  if (!GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top) return image;
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    if (BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY)) {
      GdiFlush();
      const DWORD* first = static_cast<const DWORD*>(bits);
      image.pixels.assign(first, first + static_cast<size_t>(width) * height);
      for (DWORD& pixel : image.pixels) pixel &= 0x00FFFFFF;
      image.width = width;
      image.height = height;
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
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
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 1.0;
  size_t changed = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (a.pixels[i] != b.pixels[i]) ++changed;
  }
  return static_cast<double>(changed) / a.pixels.size();
}
