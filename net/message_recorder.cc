/*
 * Lets a test see what other code posts to a window. The constructor ties the object to its
 * window, WindowProc appends to messages_, and Count and Params read that list. Posted messages
 * reach it only once the window's thread dispatches them, so a test pumps first and then looks.
 */
#include "net/message_recorder.h"

#include <algorithm>

namespace harbex_test {

namespace {

const wchar_t kClassName[] = L"HarbexTestMessageRecorder";

}  // namespace

MessageRecorder::MessageRecorder() : hwnd_(nullptr) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = &MessageRecorder::WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  RegisterClassW(&windowClass);  // fails harmlessly when a recorder made the class already
  hwnd_ = CreateWindowExW(0, kClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                          GetModuleHandleW(nullptr), this);
}

MessageRecorder::~MessageRecorder() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

LRESULT CALLBACK MessageRecorder::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  // Null for messages that come before WM_NCCREATE; those go to DefWindowProcW.
  auto* self = reinterpret_cast<MessageRecorder*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Message numbers from RegisterWindowMessage begin at 0xC000. Returning 0 for WM_CLOSE keeps
  // DefWindowProcW from destroying the window.
  if (self != nullptr && (message == WM_CLOSE || message >= 0xC000)) {
    self->messages_.push_back({message, wParam, lParam});
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool MessageRecorder::PumpUntil(const std::function<bool()>& done, DWORD timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    // The wait is cut to 50 ms so that a condition that changes without a message is still
    // noticed: with 120 ms left it waits at most 50, 50 and then 20.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 50)),
                              QS_ALLINPUT);
  }
}

void MessageRecorder::PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

int MessageRecorder::Count(UINT message, WPARAM wParam) const {
  int count = 0;
  for (const Message& m : messages_) {
    if (m.message == message && (wParam == static_cast<WPARAM>(-1) || m.wParam == wParam)) ++count;
  }
  return count;
}

std::vector<WPARAM> MessageRecorder::Params(UINT message) const {
  std::vector<WPARAM> params;
  for (const Message& m : messages_) {
    if (m.message == message) params.push_back(m.wParam);
  }
  return params;
}

}  // namespace harbex_test
