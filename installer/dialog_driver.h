// For tests of modal dialogs: runs a dialog on the test's thread while a second thread finds it and works it
// with posted input, as a user would.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

namespace dialog_driver {

// The first visible dialog window (class "#32770") of the thread whose caption is caption (null: any); null when
// there is none now.
HWND FindDialog(DWORD thread, const wchar_t* caption = nullptr);

// The same, waited for at most 10 s or until stop is set; null when none appears.
HWND WaitForDialog(DWORD thread, const std::atomic<bool>& stop, const wchar_t* caption = nullptr);

struct DrivenResult {
  int result = 0;           // what show returned
  bool shown = false;       // a dialog appeared and drive ran
  bool guardFired = false;  // a dialog was still open 5 s after drive returned, and was cancelled
};

// Runs show (which shows a modal dialog) on this thread while drive works the dialog from a second thread.
// While show has not returned 5 s after drive, every dialog of the thread gets IDCANCEL, so that a test fails
// instead of hanging.
DrivenResult ShowDriven(const std::function<int()>& show, const std::function<void(HWND dialog)>& drive);

// Posts a key press and release to the window that has the focus in the dialog's thread.
void PressKey(HWND dialog, UINT key);

// The window's text.
std::wstring TextOf(HWND window);

}  // namespace dialog_driver
