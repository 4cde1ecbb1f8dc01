// Test support: a hidden window that records the messages posted to it (registered messages and WM_CLOSE among
// them, which it does not act on), and pumps the calling thread's messages until the record shows what a test
// waits for.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace harbex_test {

class MessageRecorder {
 public:
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };

  // Creates the window on the calling thread, which must pump it.
  MessageRecorder();
  ~MessageRecorder();
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  HWND hwnd() const { return hwnd_; }
  // Pumps until `done` is true or `timeout_ms` has passed; the last value of `done`.
  bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms);
  // Pumps for `ms` milliseconds.
  void PumpFor(DWORD ms);
  // How many messages `message` came, with that wParam or (-1) any.
  int Count(UINT message, WPARAM wParam = static_cast<WPARAM>(-1)) const;
  // The wParams of the messages `message` in the order they came.
  std::vector<WPARAM> Params(UINT message) const;
  void Clear() { messages_.clear(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  HWND hwnd_;
  std::vector<Message> messages_;
};

}  // namespace harbex_test
