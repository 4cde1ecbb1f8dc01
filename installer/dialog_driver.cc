#include "installer/dialog_driver.h"

#include <thread>

namespace dialog_driver {
namespace {

struct Search {
  const wchar_t* caption;
  HWND found;
};

BOOL CALLBACK CancelVisibleDialog(HWND hWnd, LPARAM) {
  wchar_t name[16] = {};
  GetClassNameW(hWnd, name, 16);
  if (lstrcmpW(name, L"#32770") == 0 && IsWindowVisible(hWnd)) PostMessageW(hWnd, WM_COMMAND, IDCANCEL, 0);
  // TRUE goes on to the next window, so nested dialogs are cancelled too.
  return TRUE;
}

// Returning FALSE ends the enumeration, so found keeps the first match.
BOOL CALLBACK FindVisibleDialog(HWND hWnd, LPARAM lParam) {
  Search* search = reinterpret_cast<Search*>(lParam);
  wchar_t name[16] = {};
  GetClassNameW(hWnd, name, 16);
  if (lstrcmpW(name, L"#32770") != 0 || !IsWindowVisible(hWnd)) return TRUE;
  if (search->caption != nullptr && TextOf(hWnd) != search->caption) return TRUE;
  search->found = hWnd;
  return FALSE;
}

}  // namespace

HWND FindDialog(DWORD thread, const wchar_t* caption) {
  Search search = {caption, nullptr};
  EnumThreadWindows(thread, FindVisibleDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForDialog(DWORD thread, const std::atomic<bool>& stop, const wchar_t* caption) {
  for (int i = 0; i < 1000 && !stop; ++i) {
    HWND found = FindDialog(thread, caption);
    if (found != nullptr) return found;
    Sleep(10);
  }
  return nullptr;
}

DrivenResult ShowDriven(const std::function<int()>& show, const std::function<void(HWND dialog)>& drive) {
  DrivenResult driven;
  const DWORD thread = GetCurrentThreadId();
  std::atomic<bool> ended(false);
  std::thread driver([&] {
    HWND dialog = WaitForDialog(thread, ended);
    if (dialog == nullptr) return;
    driven.shown = true;
    drive(dialog);
    // 500 rounds of 10 ms give show 5 s to return before the guard starts.
    for (int i = 0; i < 500 && !ended; ++i) Sleep(10);
    // Every dialog of the thread, a message box above the dialog too, until show returns.
    for (int i = 0; i < 100 && !ended; ++i) {
      driven.guardFired = true;
      EnumThreadWindows(thread, CancelVisibleDialog, 0);
      Sleep(50);
    }
  });
  driven.result = show();
  // Must be set before the join, or the helper would run its waits to their end. The join comes
  // before the return because the helper writes to driven and refers to locals of this function.
  ended = true;
  driver.join();
  return driven;
}

void PressKey(HWND dialog, UINT key) {
  GUITHREADINFO info = {sizeof(info)};
  GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
  HWND target = info.hwndFocus != nullptr ? info.hwndFocus : dialog;
  PostMessageW(target, WM_KEYDOWN, key, 1);
  // The two top bits mark a key that was down and is now released; the low bit is a repeat count
  // of 1.
  PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return text;
}

}  // namespace dialog_driver
